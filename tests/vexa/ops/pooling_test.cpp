/*
 * Runs Pooling on tensors of consecutive numbers, so that averages and maxima can be checked by
 * hand and compared exactly. Each window is run for averages first and then, with one argument
 * added, for maxima. The cases vary padding, dilation and rounding, and further tests pool whole
 * planes and pass incomplete windows.
 */
#include <cfloat>

#include "tests/vexa/support/expect_refused.h"
#include "vexa/ops/common/conv_pool_2d_base.h"

namespace vexa::test {
namespace {

TEST(Pooling, TakesOnlyTheTapsInsideTheInput) {
  // 0 1  2  3
  // 4 5  6  7
  // 8 9 10 11
  const TestTensor input = Counting({1, 1, 3, 4});
  struct Case {
    Args window;
    Shape shape;
    std::vector<float> averages, maxima;
  };
  // Averages divide by the taps inside the input: the first window sees 0, 1, 2, 4, 5 and 6 and
  // gives 18 / 6 = 3. Without FLOOR the output size is rounded up, (3 - 2) / 2 + 1 = 1.5 to 2, and
  // the overhanging window averages only 8 to 11.
  const Case cases[] = {
      {{{"kernels", {3, 3}}, {"strides", {2, 2}}},
       {1, 1, 2, 2},
       {3, 4.5f, 7, 8.5f},
       {6, 7, 10, 11}},
      {{{"kernels", {2, 2}}, {"strides", {1, 1}}, {"dilations", {2, 3}}, {"padding", ops::VALID}},
       {1, 1, 1, 1},
       {5.5f},
       {11}},
      {{{"kernels", {2, 2}}, {"strides", {1, 4}}, {"dilations", {2, 1}}},
       {1, 1, 3, 1},
       {4.5f, 4.5f, 4.5f},
       {5, 9, 5}},
      {{{"kernels", {2, 4}}, {"strides", {2, 1}}, {"padding_values", {0, 0}}},
       {1, 1, 2, 1},
       {3.5f, 9.5f},
       {7, 11}},
      {{{"kernels", {2, 4}},
        {"strides", {2, 1}},
        {"padding_values", {0, 0}},
        {"round_mode", ops::FLOOR}},
       {1, 1, 1, 1},
       {3.5f},
       {7}},
      // The first and the last window see nothing but padding.
      {{{"kernels", {3, 2}}, {"strides", {1, 3}}, {"padding_values", {0, 4}}},
       {1, 1, 1, 3},
       {0, 5.5f, 0},
       {-FLT_MAX, 10, -FLT_MAX}},
  };
  // The case is copied, so adding the pooling type leaves the table alone.
  for (auto [args, shape, averages, maxima] : cases) {
    EXPECT_EQ(RunOp("Pooling", {input}, args), Floats(shape, averages));
    args.emplace_back("pooling_type", ops::PoolingType::MAX);
    EXPECT_EQ(RunOp("Pooling", {input}, args), Floats(shape, maxima));
  }
}

TEST(Pooling, ReducesWholePlanes) {
  // Each plane holds 15 consecutive numbers: the second has 15 to 29, with mean 22.
  const TestTensor input = Counting({2, 2, 3, 5});
  Args args = {{"kernels", {3, 5}}, {"strides", {3, 5}}, {"padding", ops::VALID}};
  EXPECT_EQ(RunOp("Pooling", {input}, args, {.threads = 2}), Floats({2, 2, 1, 1}, {7, 22, 37, 52}));
  args.emplace_back("pooling_type", ops::PoolingType::MAX);
  EXPECT_EQ(RunOp("Pooling", {input}, args), Floats({2, 2, 1, 1}, {14, 29, 44, 59}));
}

TEST(Pooling, RefusesAnIncompleteWindow) {
  const TestTensor input = Counting({1, 1, 3, 4});
  const Arg kernels = {"kernels", {2, 2}}, strides = {"strides", {1, 1}};
  ExpectRefused({
      {"kernels needs", "Pooling", {input}, {strides, {"kernels", {2}}}},
      {"Invalid filter shape", "Pooling", {input}, {strides, {"kernels", {2, 0}}}},
      {"Unknown pooling type: 3", "Pooling", {input}, {strides, kernels, {"pooling_type", 3}}},
      {"4-dimensional", "Pooling", {Counting({3, 4})}, {strides, kernels}},
  });
}

}  // namespace
}  // namespace vexa::test

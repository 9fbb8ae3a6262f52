// "Activation", "BiasAdd" and "Softmax".
#include <cmath>

#include "tests/vexa/support/expect_refused.h"
#include "vexa/ops/common/activation_type.h"

namespace vexa::test {
namespace {

TEST(Activation, ReadsItsConstantsFromTheArguments) {
  const TestTensor x = Floats({1, 2, 1, 2}, {-5, 0, -2, 5});
  // The slopes follow axis 1, not the last axis: the first pair takes 0.5, so -5 gives -2.5, and
  // the second pair takes 0.25, so -2 gives -0.5. Zero and positive values pass unchanged.
  EXPECT_EQ(RunOp("Activation", {x, Floats({2}, {0.5f, 0.25f})}, {{"activation", "PRELU"}}),
            Floats(x.shape, {-2.5f, 0, -0.5f, 5}));
  EXPECT_EQ(
      RunOp("Activation", {x}, {{"activation", "LEAKYRELU"}, {"activation_coefficient", 2.0f}}),
      Floats(x.shape, {-10, 0, -4, 5}));
  // The result is alpha * x + beta, clamped to 0 and 1: -2 gives 0.125 * -2 + 0.5 = 0.25, while -5
  // would give -0.125 and 5 would give 1.125.
  EXPECT_EQ(RunOp("Activation", {x},
                  {{"activation", "HARDSIGMOID"},
                   {"hardsigmoid_alpha", 0.125f},
                   {"hardsigmoid_beta", 0.5f}}),
            Floats(x.shape, {0, 0.5f, 0.25f, 1}));
}

TEST(Activation, NamesTheGpuBuildOption) {
  std::set<std::string> options;
  for (const auto type : {ops::NOOP, ops::RELUX, ops::ELU})
    ops::FillActivationBuildOptions(&options, type);
  // A std::set iterates in sorted order, so the ELU option comes first although it was added last.
  // NOOP adds nothing.
  EXPECT_THAT(options, testing::ElementsAre("-DUSE_ELU", "-DUSE_RELUX"));
  EXPECT_THROW(ops::FillActivationBuildOptions(&options, ops::HARDSIGMOID), StatusError);
}

TEST(BiasAdd, AddsAlongTheLastAxisUnlessTheInputIsNchw) {
  const std::vector inputs = {Counting({1, 2, 1, 2}), Floats({2}, {10, 20})};
  // With the channels on axis 1, the values 0 and 1 both take 10, and 2 and 3 both take 20. Either
  // the argument or the input format of the run selects this.
  const TestTensor per_plane = Floats({1, 2, 1, 2}, {10, 11, 22, 23});
  EXPECT_EQ(RunOp("BiasAdd", inputs), Floats({1, 2, 1, 2}, {10, 21, 12, 23}));
  EXPECT_EQ(RunOp("BiasAdd", inputs, {{"has_data_format", 1}}), per_plane);
  EXPECT_EQ(RunOp("BiasAdd", inputs, {}, {.input_format = DataFormat::NCHW}), per_plane);
}

TestTensor PlainSoftmax(const TestTensor& scores, bool use_log) {
  const std::vector<double> x = scores.AsDoubles();
  const size_t classes = scores.shape.back();
  std::vector<float> values;
  for (size_t i = 0; i < x.size(); ++i) {
    double sum = 0;
    // Dividing the sum by exp(x[i]) leaves only differences of scores, since exp of a score near
    // 1000 overflows even a double. The row starts at i - i % classes: with 11 classes, value 25
    // sums over values 22 to 32.
    for (size_t j = 0; j < classes; ++j) sum += std::exp(x[i - i % classes + j] - x[i]);
    values.push_back(use_log ? -std::log(sum) : 1 / sum);
  }
  return Floats(scores.shape, values);
}

TEST(Softmax, NormalisesLargeScoresOverTheLastAxisOrTheChannels) {
  const TestTensor scores = RandomFloats({2, 5, 3, 11}, 1, 1000, 1010);
  const TestTensor planar = Permuted(scores, kNhwcToNchw);
  for (const bool use_log : {false, true}) {
    const TestTensor expected = PlainSoftmax(scores, use_log);
    EXPECT_TRUE(Near(RunOp("Softmax", {scores}, {{"use_log", use_log}}, {.threads = 3}), expected));
    EXPECT_TRUE(Near(
        RunOp("Softmax", {planar}, {{"use_log", use_log}, {"has_data_format", 1}}, {.threads = 3}),
        Permuted(expected, kNhwcToNchw)));
  }
  // In NCHW this shape has a single channel, so each value is normalised against itself alone and
  // gives 1. Over the last axis the two would share the 1 as about 0.27 and 0.73.
  EXPECT_EQ(RunOp("Softmax", {Counting({1, 1, 1, 2})}, {}, {.input_format = DataFormat::NCHW}),
            Floats({1, 1, 1, 2}, {1, 1}));
}

TEST(Activation, RefusesOperandsThatDoNotFit) {
  const TestTensor x = Counting({2, 3, 1, 4});
  ExpectRefused({
      {"InputSize() > 1", "Activation", {x}, {{"activation", "PRELU"}}},
      {"each channel", "Activation", {x, Counting({2})}, {{"activation", "PRELU"}}},
      {"1 or 2 dimensionals", "BiasAdd", {x, Counting({1, 1, 4})}},
      {"batch == bias->shape()[0]", "BiasAdd", {x, Counting({3, 4})}},
      {"does not suit", "BiasAdd", {x, Counting({3})}},
      {"dim_size() >= 2", "Softmax", {Counting({4})}},
  });
}

}  // namespace
}  // namespace vexa::test

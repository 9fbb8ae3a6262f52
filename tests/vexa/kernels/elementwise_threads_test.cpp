/*
 * Checks the activation and bias kernels, both the NEON and the reference ones, on one thread and
 * on eight. Activations are compared with formulas computed in double precision, first into a
 * separate output and then in place. Bias results are compared with sums written out by hand for
 * both layouts.
 */
#include <algorithm>
#include <cmath>

#include "tests/vexa/kernels/kernel_test.h"
#include "vexa/ops/delegator/activation.h"
#include "vexa/ops/delegator/bias_add.h"

namespace vexa::test {
namespace {

using namespace ops;

ON_ONE_AND_EIGHT_THREADS(Elementwise);

TEST_P(Elementwise, ActivationsMatchTheirDefinitionsInPlaceAndApart) {
  // The constants repeat those of the ActivationParam below: limit 6, coefficient 0.25, and 0.125
  // and 0.5 for HARDSIGMOID. Change them together.
  const std::pair<ActivationType, double (*)(double)> definitions[] = {
      {NOOP, [](double x) { return x; }},
      {RELU, [](double x) { return std::max(x, 0.0); }},
      {RELUX, [](double x) { return std::clamp(x, 0.0, 6.0); }},
      {TANH, [](double x) { return std::tanh(x); }},
      {SIGMOID, [](double x) { return (1 + std::tanh(x / 2)) / 2; }},
      {LEAKYRELU, [](double x) { return std::max(x, x / 4); }},
      {ELU, [](double x) { return x > 0 ? x : std::expm1(x) / 4; }},
      {HARDSIGMOID, [](double x) { return std::clamp(x / 8 + 0.5, 0.0, 1.0); }}};
  // The range passes every bend in the formulas: RELUX ends at 6 and HARDSIGMOID at -4 and 4.
  const TestTensor input = RandomFloats({3, 337}, 1, -8, 8);
  for (const ImplType impl : {ImplType::NEON, ImplType::REF}) {
    for (const auto& [type, definition] : definitions) {
      std::vector<float> expected = input.values();
      std::ranges::transform(expected, expected.begin(), definition);
      const auto kernel = Kernel<delegator::Activation>(
          {"Activation", impl}, delegator::ActivationParam({type, 6, 0.25f, 0.125f, 0.5f}));
      Tensor* tensor = rig_.NewTensor(input);
      // The separate output must come first, because the second round overwrites the input.
      for (Tensor* output : {rig_.NewOutput(), tensor}) {
        ASSERT_EQ(kernel->Compute(rig_.context(), tensor, output), VEXA_SUCCESS);
        EXPECT_TRUE(Near(ValueOf(*output), Floats(input.shape, expected))) << type;
      }
    }
  }
}

TEST_P(Elementwise, BiasFollowsTheLayoutAndTheBatch) {
  const Shape shape = {2, 2, 1, 2};
  const TestTensor shared = Floats({2}, {10, 20}), per_entry = Floats({2, 2}, {10, 20, 30, 40});
  // The same shape is read as NCHW or as NHWC, with two channels either way. The value 5 is in
  // entry 1: in NCHW it belongs to channel 0 and gets 30, in NHWC to channel 1 and gets 40.
  const std::tuple<const TestTensor*, bool, std::vector<float>> cases[] = {
      {nullptr, true, {0, 1, 2, 3, 4, 5, 6, 7}},
      {&shared, true, {10, 11, 22, 23, 14, 15, 26, 27}},
      {&per_entry, true, {10, 11, 22, 23, 34, 35, 46, 47}},
      {&shared, false, {10, 21, 12, 23, 14, 25, 16, 27}},
      {&per_entry, false, {10, 21, 12, 23, 34, 45, 36, 47}}};
  for (const ImplType impl : {ImplType::NEON, ImplType::REF}) {
    for (const auto& [bias, is_nchw, expected] : cases) {
      Tensor* output = rig_.NewOutput();
      ASSERT_EQ(Kernel<delegator::BiasAdd>({"BiasAdd", impl})
                    ->Compute(rig_.context(), rig_.NewTensor(Counting(shape)),
                              bias != nullptr ? rig_.NewTensor(*bias) : nullptr, output, is_nchw),
                VEXA_SUCCESS);
      EXPECT_EQ(ValueOf(*output), Floats(shape, expected));
    }
  }
}

}  // namespace
}  // namespace vexa::test

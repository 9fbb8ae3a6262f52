#include <gmock/gmock.h>

#include "tests/vexa/opencl/cpu_twin.h"
#include "vexa/ops/common/eltwise_type.h"

namespace vexa::test {
namespace {

using enum ops::EltwiseType;

const Shape kImage = {2, 3, 5, 6};

TestTensor Signed(const Shape& shape) { return RandomFloats(shape, 1, -2, 2); }
TestTensor Positive(const Shape& shape) { return RandomFloats(shape, 2, 0.5f, 2); }
Arg Coeff(float first, float second) { return {"coeff", std::vector{first, second}}; }

// Each row has another operation, and they take turns in the ways of broadcasting.
TEST(GpuEltwise, MatchesTheCpu) {
  const OpCase cases[] = {
      {"Eltwise", {Signed({2, 3, 5, 8}), Positive({2, 3, 5, 8})}, {{"type", SUM}}},
      {"Eltwise", {Positive({2, 1, 1, 6}), Signed(kImage)}, {{"type", SUM}, Coeff(2, -0.5f)}},
      {"Eltwise", {Weight(Positive({6})), Signed(kImage)}, {{"type", SUB}}},
      {"Eltwise", {Signed(kImage)}, {{"type", SUB}, {"scalar_input_index", 0}}},
      {"Eltwise", {Signed(kImage), Positive({2, 3, 5, 1})}, {{"type", PROD}}},
      {"Eltwise", {Signed(kImage), Positive(kImage)}, {{"type", DIV}}},
      {"Eltwise", {Signed(kImage), Positive({1, 1, 1, 6})}, {{"type", LEAST}}},
      {"Eltwise", {Signed(kImage), Positive({6})}, {{"type", GREATEST}}},
      {"Eltwise", {Signed(kImage)}, {{"type", NEG}}},
      {"Eltwise", {Signed(kImage)}, {{"type", ABS}}},
      {"Eltwise",
       {Signed(kImage), Weight(Positive(kImage))},
       {{"type", SQR_DIFF}, {"data_format", DataFormat::NHWC}, {"has_data_format", 0}}},
      {"Eltwise", {Signed(kImage)}, {{"type", POW}, {"scalar_input", 3.0f}}},
      {"Eltwise", {Signed(kImage)}, {{"type", FLOOR_DIV}, {"scalar_input", 0.5f}}},
      {"Eltwise", {Signed(kImage)}, {{"type", CLIP}, Coeff(-0.5f, 1)}},
      {"Eltwise", {Floats({1, 1, 1, 3}, {-2, 0, 0.25f})}, {{"type", SIGN}}},
  };
  for (const OpCase& op : cases) EXPECT_TRUE(MatchesCpuTwin(op)) << op.args[0].def.i();
}

// Beside an NHWC tensor with plain axes the CPU extends a matrix (a, b) to (a, b, 1, 1) and a cube
// (a, b, c) to (a, b, c, 1).
TEST(GpuEltwise, ExtendsConstantMatricesAndCubesAsTheCpuDoes) {
  const Args plain = {{"data_format", DataFormat::NHWC}, {"has_data_format", 0}};
  const auto with_type = [&plain](ops::EltwiseType type) {
    Args args = plain;
    args.push_back({"type", type});
    return args;
  };
  const OpCase cases[] = {
      {"Eltwise", {Signed(kImage), Weight(Positive({2, 3, 5}))}, with_type(SUB)},
      {"Eltwise", {Weight(Positive({2, 3, 5})), Signed(kImage)}, with_type(DIV)},
      {"Eltwise", {Signed({2, 3, 1, 6}), Weight(Positive({2, 3}))}, with_type(PROD)},
      {"Eltwise", {Weight(Signed({2, 3})), Positive({2, 3, 1, 7})}, with_type(GREATEST)},
  };
  for (const OpCase& op : cases) EXPECT_TRUE(MatchesCpuTwin(op)) << op.args.back().def.i();
}

// The CPU's operator gives integers here. Five channels leave three padding lanes.
TEST(GpuEltwise, MarksEqualAndUnequalElementsWithOneAndZero) {
  const TestTensor x = Floats({1, 1, 1, 5}, {1, 0, -1, 2, 1});
  const TestTensor y = Floats({1, 1, 1, 5}, {1, 2, -1, 2, 0});
  const std::pair<OpCase, TestTensor> cases[] = {
      {{"Eltwise", {x}, {{"type", NOT_EQUAL}}}, Floats({1, 1, 1, 5}, {0, 1, 1, 1, 0})},
      {{"Eltwise", {x}, {{"type", EQUAL}}}, Floats({1, 1, 1, 5}, {1, 0, 0, 0, 1})},
      {{"Eltwise", {x}, {{"type", EQUAL}, {"scalar_input", 2.0f}, {"scalar_input_index", 0}}},
       Floats({1, 1, 1, 5}, {0, 0, 0, 1, 0})},
      {{"Eltwise", {x, y}, {{"type", EQUAL}}}, Floats({1, 1, 1, 5}, {1, 0, 1, 1, 0})},
      {{"Eltwise", {x, Weight(Floats({5}, {1, 1, -1, -1, 1}))}, {{"type", EQUAL}}},
       Floats({1, 1, 1, 5}, {1, 0, 1, 0, 1})},
  };
  for (const auto& [op, expected] : cases) {
    const GpuResult result = TryOnGpu(op, {expected.shape});
    ASSERT_EQ(result.status, VEXA_SUCCESS) << result.status.information();
    EXPECT_EQ(result.outputs[0], expected) << op.args[0].def.i();
  }
}

TEST(GpuEltwise, LeavesToTheCpuWhatItCannotTake) {
  const OpCase cases[] = {
      {"Eltwise", {Signed(kImage), Positive({2, 3, 1, 6})}, {{"type", SUM}}},
      {"Eltwise", {Signed({1, 2, 1, 4}), Positive({1, 1, 2, 4})}, {{"type", SUM}}},
      {"Eltwise", {Signed({3, 4}), Positive({3, 4})}, {{"type", SUM}}},
      {"Eltwise",
       {Signed(kImage), Weight(Positive({2, 3}))},
       {{"type", SUM}, {"data_format", DataFormat::NHWC}, {"has_data_format", 0}}},
  };
  for (const OpCase& op : cases) EXPECT_TRUE(FallsBackToCpu(op));
  EXPECT_TRUE(FallsBackToCpu({"Eltwise", {Signed(kImage)}, {{"type", ABS}}}, GPU_BUFFER));
}

TEST(GpuEltwise, RefusesAnOperatorWithoutAType) {
  EXPECT_THAT(TryOnGpu({"Eltwise", {Signed(kImage)}}, {kImage}).status.information(),
              testing::HasSubstr("not support type 14"));
}

}  // namespace
}  // namespace vexa::test

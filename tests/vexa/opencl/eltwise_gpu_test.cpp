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

// The CPU's operator gives integers here.
TEST(GpuEltwise, MarksUnequalElementsWithOne) {
  const GpuResult result = TryOnGpu(
      {"Eltwise", {Floats({1, 1, 1, 3}, {1, 0, -1})}, {{"type", NOT_EQUAL}}}, {{1, 1, 1, 3}});
  ASSERT_EQ(result.status, VEXA_SUCCESS);
  EXPECT_EQ(result.outputs[0], Floats({1, 1, 1, 3}, {0, 1, 1}));
}

TEST(GpuEltwise, LeavesToTheCpuWhatItCannotTake) {
  const OpCase cases[] = {
      {"Eltwise", {Signed(kImage), Positive({2, 3, 1, 6})}, {{"type", SUM}}},
      {"Eltwise", {Signed({1, 2, 1, 4}), Positive({1, 1, 2, 4})}, {{"type", SUM}}},
      {"Eltwise", {Signed({3, 4}), Positive({3, 4})}, {{"type", SUM}}},
      {"Eltwise", {Signed(kImage), Positive(kImage)}, {{"type", EQUAL}}},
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

// Activation, BiasAdd, BatchNorm and AddN against their CPU twins.
#include "tests/vexa/opencl/cpu_twin.h"

namespace vexa::test {
namespace {

// Six channels take two pixels of four lanes, so the last two lanes are padding that must not leak
// into results.
const Shape kShape = {2, 3, 5, 6};

TestTensor Image(unsigned seed = 1) { return RandomFloats(kShape, seed, -4, 4); }
// Raise low above zero where the values serve as a variance.
TestTensor PerChannel(unsigned seed, float low = -1) { return RandomFloats({6}, seed, low, 1); }

TEST(GpuActivation, MatchesTheCpu) {
  for (const char* type : {"RELU", "RELUX", "TANH", "SIGMOID", "LEAKYRELU", "ELU"}) {
    const Args args = {{"activation", type}, {"max_limit", 2.5f}, {"activation_coefficient", 0.3f}};
    // The wide range reaches the limits and flat ends of the functions, while the narrow one below
    // tests their curved part around zero.
    EXPECT_TRUE(MatchesCpuTwin({"Activation", {RandomFloats(kShape, 1, -100, 100)}, args})) << type;
    EXPECT_TRUE(MatchesCpuTwin({"Activation", {Image()}, args})) << type;
  }
  EXPECT_TRUE(
      MatchesCpuTwin({"Activation", {Image(), Weight(PerChannel(2))}, {{"activation", "PRELU"}}}));
}

TEST(GpuBiasAdd, AddsOneBiasToAllEntriesOrOneToEach) {
  // One row of six biases for each of the two entries in the batch.
  const TestTensor per_entry = RandomFloats({2, 6}, 2);
  for (const OpInput& bias : {Weight(PerChannel(2)), Weight(per_entry), OpInput(per_entry)}) {
    EXPECT_TRUE(MatchesCpuTwin({"BiasAdd", {Image(), bias}}));
  }
}

TEST(GpuBatchNorm, MatchesTheCpuFoldedAndUnfolded) {
  // With three inputs, the statistics are already folded into scale and offset. The mean and the
  // variance inserted later make it five, the unfolded form.
  std::vector<OpInput> inputs = {Image(), Weight(PerChannel(2)), Weight(PerChannel(3))};
  EXPECT_TRUE(MatchesCpuTwin({"BatchNorm", inputs, {{"activation", "RELUX"}, {"max_limit", 1.f}}}));
  inputs.insert(inputs.end(), {Weight(PerChannel(4)), Weight(PerChannel(5, 0.1f))});
  // With an epsilon of zero nothing but the variance keeps the divisor from zero, which is why its
  // values start at 0.1.
  for (const float epsilon : {0.5f, 0.f}) {
    EXPECT_TRUE(MatchesCpuTwin({"BatchNorm", inputs, {{"epsilon", epsilon}}}));
  }
}

// Up to four inputs take one pass, and more take one for every three further inputs.
TEST(GpuAddN, AddsAnyNumberOfInputs) {
  // One, two and four inputs fit the first pass, five and seven need a second, and nine a third.
  for (const unsigned count : {1, 2, 4, 5, 7, 9}) {
    OpCase sum = {"AddN", {}};
    for (unsigned seed = 1; seed <= count; ++seed) sum.inputs.push_back(Image(seed));
    EXPECT_TRUE(MatchesCpuTwin(sum)) << count << " inputs";
  }
}

// A half output holds only the sum of all passes: 4001 would be 4000 as a half.
TEST(GpuAddN, KeepsThePartialSumsOfAHalfOutputInFloat) {
  // The first pass sums to 4001, the second subtracts 3000 to give 1001, and the third leaves 1.
  // Had the first sum been stored as a half, 4000 would end in 0.
  OpCase sum = {"AddN", {}};
  for (const float value :
       {1000.5f, 1000.5f, 1000.f, 1000.f, -1000.f, -1000.f, -1000.f, -1000.f, 0.f}) {
    sum.inputs.push_back(Floats({1, 1, 1, 1}, {value}));
  }
  const GpuResult result = TryOnGpu(sum, {{1, 1, 1, 1}}, GPU_IMAGE, DT_HALF);
  ASSERT_EQ(result.status, VEXA_SUCCESS) << result.status.information();
  EXPECT_EQ(result.outputs[0], Floats({1, 1, 1, 1}, {1}));
}

TEST(GpuPointwise, LeavesToTheCpuWhatItHasNoKernelFor) {
  const Args hard_sigmoid = {{"activation", "HARDSIGMOID"}, {"hardsigmoid_alpha", 0.2f}};
  // These lack an activation type, name one without a kernel, or pass a slope, bias or offset that
  // is not a weight. A computed bias is fine with one row per entry, as tested above, but not as a
  // single row.
  const OpCase cases[] = {
      {"Activation", {Image()}},
      {"Activation", {Image()}, hard_sigmoid},
      {"Activation", {Image(), PerChannel(2)}, {{"activation", "PRELU"}}},
      {"BiasAdd", {Image(), PerChannel(2)}},
      {"BatchNorm", {Image(), Weight(PerChannel(2)), Weight(PerChannel(3))}, hard_sigmoid},
      {"BatchNorm", {Image(), Weight(PerChannel(2)), PerChannel(3)}},
  };
  for (const OpCase& op : cases) EXPECT_TRUE(FallsBackToCpu(op));
  EXPECT_TRUE(FallsBackToCpu({"Activation", {Image()}, {{"activation", "RELU"}}}, GPU_BUFFER));
}

TEST(GpuPointwise, RefusesOperandsThatDoNotSuitTheInput) {
  const OpInput too_short = Weight(RandomFloats({5}));
  // Five values cannot serve six channels, and a bias of one row is not spread over two entries.
  // The last operand has as many values as the image, but two of its axes are swapped.
  const OpCase cases[] = {
      {"Activation", {Image(), too_short}, {{"activation", "PRELU"}}},
      {"BiasAdd", {Image(), too_short}},
      {"BiasAdd", {Image(), Weight(RandomFloats({1, 6}))}},
      {"BatchNorm", {Image(), Weight(PerChannel(2)), too_short}},
      {"AddN", {Image(), RandomFloats({2, 5, 3, 6})}},
  };
  for (const OpCase& op : cases) {
    EXPECT_EQ(TryOnGpu(op, {kShape}).status, VEXA_INVALID_ARGS) << op.type;
  }
}

}  // namespace
}  // namespace vexa::test

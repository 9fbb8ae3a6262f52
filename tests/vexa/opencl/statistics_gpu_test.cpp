// The reductions, and the normalizations that measure their input, against their CPU twins.
#include <gmock/gmock.h>

#include "tests/vexa/opencl/cpu_twin.h"
#include "tests/vexa/opencl/gpu_rig.h"
#include "vexa/ops/common/reduce_base.h"

namespace vexa::test {
namespace {

using enum ops::ReduceType;

const std::vector<int> kPixels = {1, 2}, kChannels = {3};

OpCase Reduction(ops::ReduceType type, const std::vector<int>& axis, const TestTensor& input,
                 bool keepdims = true) {
  return {"Reduce", {input}, {{"reduce_type", type}, {"axis", axis}, {"keepdims", keepdims}}};
}

// Each reduction, with a range of values that holds no 0, so that a padding lane that is counted
// shows.
struct ReductionKind {
  ops::ReduceType type;
  float low, high;
};
// A counted padding 0 would win the minimum of 1..9 and the maximum of -9..-1, and wipe out a
// product. The factors of PROD stay near 1 because the axes {0, 1, 2} below multiply 17 * 18 * 17
// = 5202 of them.
const ReductionKind kKinds[] = {
    {MEAN, 1, 2}, {MIN, 1, 9}, {MAX, -9, -1}, {PROD, 0.97f, 1.03f}, {SUM, 1, 2}};

TEST(GpuReduce, MatchesTheCpuInOneTwoAndThreePasses) {
  for (const auto& [type, low, high] : kKinds) {
    // The longest reduced extents are 16, 16 + 1 and 16 * 16 + 1, one for each number of passes in
    // the test's name.
    for (const Shape& shape : {Shape{2, 16, 3, 6}, {2, 5, 17, 6}, {2, 257, 3, 6}}) {
      EXPECT_TRUE(MatchesCpuTwin(Reduction(type, kPixels, RandomFloats(shape, 1, low, high))));
    }
    // In blocks of four channels these are 1, 16, 17 and 257 blocks, the same steps as for the
    // pixels; 3, 65 and 1025 also leave padding lanes.
    for (const index_t channels : {3, 64, 65, 1025}) {
      EXPECT_TRUE(MatchesCpuTwin(
          Reduction(type, kChannels, RandomFloats({2, 2, 3, channels}, 1, low, high))));
    }
  }
}

// Batch, height and width take two passes each, and the channels leave a partial block.
TEST(GpuReduce, MatchesTheCpuOverAnySetOfAxes) {
  // Axis -3 of four is axis 1, so {2, -3} is height and width out of order; {-1, 3} names the
  // channels twice, and {} names no axis.
  const std::vector<int> axis_sets[] = {{0},       {1},       {2},     {0, 1},  {0, 2},
                                        {0, 1, 2}, {0, 3},    {1, 3},  {2, 3},  {1, 2, 3},
                                        {0, 1, 3}, {0, 2, 3}, {2, -3}, {-1, 3}, {}};
  for (const auto& [type, low, high] : kKinds) {
    const TestTensor input = RandomFloats({17, 18, 17, 3}, 1, low, high);
    for (const std::vector<int>& axis : axis_sets) {
      EXPECT_TRUE(MatchesCpuTwin(Reduction(type, axis, input))) << MakeString(axis);
    }
  }
}

// 400 pixels of at least 500 add up to 200,000 or more, beyond 65504, the largest finite half,
// while their mean still fits. A sum kept in halves would become infinite.
TEST(GpuReduce, AveragesHalvesWhoseSumIsNoHalf) {
  EXPECT_TRUE(MatchesCpuTwin(Reduction(MEAN, kPixels, RandomFloats({1, 20, 20, 2}, 1, 500, 900))));
}

TEST(GpuSqrDiffMean, MatchesTheCpuWithFewerAndMorePixelsThanWorkItems) {
  for (const Shape& shape : {Shape{2, 3, 5, 6}, {2, 10, 13, 6}}) {
    EXPECT_TRUE(
        MatchesCpuTwin({"SqrDiffMean", {RandomFloats(shape), RandomFloats({2, 1, 1, 6}, 2)}}));
  }
}

// Its mean is far from 0, and differs between entries and channels.
TestTensor Image(index_t channels) {
  const Shape shape = {2, 18, 5, channels};
  std::vector<float> values = RandomFloats(shape).values();
  for (size_t i = 0; i < values.size(); ++i) {
    // Channels are the innermost axis, so i % channels is the channel, and the first half of the
    // values is entry 0. Channel 5 moves up by 1 + 0.5 + 1 = 2.5 in entry 0 and by 1.5 in entry 1.
    values[i] += 1 + 0.1f * (i % channels) + (i < values.size() / 2);
  }
  return Floats(shape, values);
}

TEST(GpuNormalization, MatchesTheCpu) {
  const Arg epsilon = {"epsilon", 0.25f};  // so large that its place in the formula shows
  // The two equal pixels of the fourth case have no variance, which leaves the divisor to the
  // default epsilon. 24 channels in 3 groups make 8 per group, two whole blocks of four.
  const OpCase cases[] = {
      {"MVNorm", {Image(6)}, {epsilon}},
      {"MVNorm", {Image(6)}, {{"normalize_variance", 0}}},
      {"MVNorm", {Image(6)}, {epsilon, {"across_channels", 1}}},
      {"MVNorm", {Floats({1, 1, 2, 1}, {3, 3})}},
      {"GroupNorm", {Image(24)}, {epsilon, {"group_num", 3}}},
      {"InstanceNorm", {Image(6)}, {{"epsilon", 0.f}}},
      {"InstanceNorm",
       {Image(6), Weight(RandomFloats({6}, 2)), Weight(RandomFloats({6}, 3))},
       {epsilon, {"affine", 1}, {"activation", "LEAKYRELU"}, {"activation_coefficient", 0.1f}}},
  };
  for (const OpCase& op : cases) EXPECT_TRUE(MatchesCpuTwin(op));
}

TEST(GpuLpNorm, MatchesTheCpuOnTheSameLayout) {
  for (const auto& [p, axis] : {std::pair{2, -1}, {1, 2}, {2, 1}}) {
    EXPECT_TRUE(MatchesCpuTwin({"LpNorm",
                                {RandomFloats({2, 3, 2, 6})},
                                {{"p", p}, {"axis", axis}, {"data_format", DataFormat::NHWC}}}));
  }
}

// An operator's output may hold anything in its padding lanes; a model's input holds zeros there.
TEST(GpuStatistics, IgnoreThePaddingThatAnotherOperatorLeaves) {
  // The crop keeps channels 0 to 4, so its second block has one lane in use and three where
  // channels 5 to 7 of the input lay. As no input value is 0, leftovers in those lanes would
  // change a result that counted them.
  const TestTensor input = RandomFloats({2, 2, 3, 8}, 1, 1, 2);
  const Shape cropped = {2, 2, 3, 5};
  const Arg automatic = {"data_format", DataFormat::AUTO}, has_format = {"has_data_format", 1};
  const struct {
    std::string type;
    Args args;
    Shape shape;
  } cases[] = {
      {"Reduce", {{"axis", {3}}, {"keepdims", 1}}, {2, 2, 3, 1}},
      {"MVNorm", {{"across_channels", 1}}, cropped},
      {"LpNorm", {{"axis", 1}}, cropped},
  };
  for (auto [type, args, shape] : cases) {
    TestGraph graph;
    graph.Input("input", input, DataFormat::NHWC);
    graph.Input("reference", Counting(cropped), DataFormat::NHWC);
    graph.Op("Crop", {"input", "reference"}, {"cropped"},
             {automatic, has_format, {"offset", {0, 0, 0, 0}}}, {cropped});
    args.insert(args.end(), {automatic, has_format});
    graph.Op(type, {"cropped"}, {"output"}, args, {shape});
    graph.Output("output");

    const auto run_on = [&graph](RuntimeType target) {
      GpuRig rig;
      EXPECT_EQ(rig.Load(graph, target), VEXA_SUCCESS);
      EXPECT_EQ(rig.Run(graph.inputs), VEXA_SUCCESS);
      return ValueOf(*rig.workspace().GetTensor("output"));
    };
    // The CPU's result comes in NCHW order and is permuted before the two are compared.
    EXPECT_TRUE(Near(run_on(RT_OPENCL), Permuted(run_on(RT_CPU), kNchwToNhwc), 1e-4)) << type;
  }
}

TEST(GpuStatistics, LeaveToTheCpuWhatTheyHaveNoKernelFor) {
  // What sets these apart from the cases above: reduced axes that are dropped, groups of 6 / 3 = 2
  // channels, the batch as the axis of a norm, and an input of rank two.
  const OpCase cases[] = {
      Reduction(SUM, {0, 2}, Image(6), false),
      {"GroupNorm", {Image(6)}, {{"group_num", 3}}},
      {"LpNorm", {Image(6)}, {{"axis", 0}}},
      {"LpNorm", {RandomFloats({3, 6})}},
  };
  for (const OpCase& op : cases) EXPECT_TRUE(FallsBackToCpu(op));
}

// Without declared shapes no placer keeps these off the GPU.
TEST(GpuStatistics, RefuseWhatTheyCannotCompute) {
  // Four axes end at index 3, so 4 is out of range; 6 / 3 = 2 channels fill no block; 9 channels
  // do not split into 2 groups; a batch of 1 meets a batch of 2; and the affine case brings
  // neither scale nor offset.
  const std::pair<const char*, OpCase> cases[] = {
      {"Axis is over range.", Reduction(SUM, {1, 4}, Image(6))},
      {"Unknown reduce type: 9", Reduction(ops::ReduceType{9}, kPixels, Image(6))},
      {"2 can not be divided by 4", {"GroupNorm", {Image(6)}, {{"group_num", 3}}}},
      {"group_num_ invalid", {"GroupNorm", {Image(9)}, {{"group_num", 2}}}},
      {"should be the same", {"SqrDiffMean", {Image(6), RandomFloats({1, 1, 1, 6})}}},
      {"When affine is true, scale and offset must not be null",
       {"InstanceNorm", {Image(6)}, {{"affine", 1}}}},
  };
  for (const auto& [reason, op] : cases) {
    EXPECT_THAT(TryOnGpu(op, {}).status.information(), testing::HasSubstr(reason));
  }
}

}  // namespace
}  // namespace vexa::test

/*
 * Checks concatenation on the GPU against the CPU, and that joins it cannot take are either placed
 * on the CPU or refused by the kernel.
 */
#include "tests/vexa/opencl/cpu_twin.h"
#include "tests/vexa/opencl/gpu_rig.h"

namespace vexa::test {
namespace {

OpCase Joining(const std::vector<index_t>& channel_counts) {
  OpCase op = {"Concat", {}};
  for (const index_t channels : channel_counts) {
    // The number counts up from 1, so the two equal shapes in {4, 8, 4} are not built from the
    // same arguments.
    op.inputs.push_back(RandomFloats({2, 3, 5, channels}, op.inputs.size() + 1));
  }
  return op;
}

TEST(GpuConcat, MatchesTheCpu) {
  const std::vector<index_t> cases[] = {{8, 5}, {5, 8}, {6, 7}, {3, 10}, {1, 2}, {4, 8, 4}, {6}};
  for (const auto& channel_counts : cases) EXPECT_TRUE(MatchesCpuTwin(Joining(channel_counts)));
}

TEST(GpuConcat, LeavesToTheCpuWhatItCannotTake) {
  OpCase rows = Joining({4, 4});
  rows.args = {{"axis", 1}};
  EXPECT_TRUE(FallsBackToCpu(rows));
  EXPECT_TRUE(FallsBackToCpu(Joining({4, 2, 4})));
}

TEST(GpuConcat, RefusesTheSameWhereNoShapeWarnedOfIt) {
  EXPECT_EQ(TryOnGpu(Joining({4, 2, 4}), {}).status, VEXA_INVALID_ARGS);
}

// The rearranged input is NCHW, and its width is a multiple of 4 although its channels are not.
TEST(GpuConcat, CountsTheChannelsOfAnInputThatTheCpuComputes) {
  const Args image = {{"data_format", DataFormat::AUTO}, {"has_data_format", 1}};
  TestGraph graph;
  graph.Input("input", Counting({1, 2, 4, 4}), DataFormat::NHWC);
  graph.Input("deep", Counting({1, 1, 2, 24}), DataFormat::NHWC);
  graph.Op("DepthToSpace", {"deep"}, {"rearranged"}, {image[0], image[1], {"block_size", 2}},
           {{1, 2, 4, 6}});
  // DepthToSpace turns 24 channels into 24 / (2 * 2) = 6, and 6 + 4 + 4 = 14. As NCHW the first
  // input is {1, 6, 2, 4}: taking its last extent for the channels would give 4 and wrongly accept
  // three inputs.
  graph.Op("Concat", {"rearranged", "input", "input"}, {"output"}, image, {{1, 2, 4, 14}});
  graph.Output("output");
  GpuRig rig;
  ASSERT_EQ(rig.Load(graph), VEXA_SUCCESS);
  EXPECT_EQ(rig.Run(graph.inputs), VEXA_SUCCESS);
}

}  // namespace
}  // namespace vexa::test

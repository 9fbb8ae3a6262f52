// The operators that only move values, against their CPU twins.
#include <gmock/gmock.h>

#include "tests/vexa/opencl/cpu_twin.h"

namespace vexa::test {
namespace {

const Arg kNhwc = {"data_format", DataFormat::NHWC};
const Arg kPlainAxes = {"has_data_format", 0};

TestTensor Image(index_t channels) { return RandomFloats({2, 3, 6, channels}); }

// The input gets size * size * depth channels, so that depth is the number of output channels:
// size 3 and depth 2 need 18.
OpCase DepthToSpace(int size, index_t depth, const char* mode = "DCR") {
  return {"DepthToSpace", {Image(size * size * depth)}, {{"block_size", size}, {"mode", mode}}};
}

// The second input gives the size to cut out, here {2, 4, 6} after the batch axis.
OpCase Crop(const std::vector<int>& offset) {
  return {"Crop", {Image(14), RandomFloats({1, 2, 4, 6})}, {{"offset", offset}}};
}

// The sizes must add up to the image's 24 channels, and there is one output for each.
OpCase Split(const std::vector<int>& sizes) {
  const index_t count = std::ssize(sizes);
  return {"Split", {Image(24), Weight(Ints({count}, sizes))}, {}, static_cast<int>(count)};
}

// As a framework whose tensors are NCHW means it.
OpCase NchwReshape(const Shape& from, const Shape& to) {
  return {"Reshape",
          {RandomFloats(from), Weight(Ints({1}, {0}))},
          {{"dim", to},
           {"framework_type", ONNX},
           {"has_data_format", 1},
           {"data_format", DataFormat::AUTO}}};
}

TEST(GpuBlockMoves, MatchTheCpu) {
  // The two batch moves mirror each other. Padding turns 3 x 6 into 6 x 12, blocks of 2 x 3 cut
  // that to 3 x 4, and the batch grows from 2 to 12, which is the shape that BatchToSpaceND starts
  // from. The shuffle has groups of 96 / 8 = 12 channels, three whole pixels.
  const OpCase cases[] = {
      DepthToSpace(3, 1),
      DepthToSpace(3, 2),
      DepthToSpace(3, 3),
      DepthToSpace(3, 8),
      DepthToSpace(2, 3, "CRD"),
      DepthToSpace(2, 8, "CRD"),
      {"SpaceToDepth", {Image(3)}, {{"block_size", 3}}},
      {"SpaceToDepth", {Image(8)}, {{"block_size", 3}}},
      {"SpaceToBatchND", {Image(6)}, {{"block_shape", {2, 3}}, {"paddings", {1, 2, 2, 4}}}},
      {"BatchToSpaceND",
       {RandomFloats({12, 3, 4, 6})},
       {{"block_shape", {2, 3}}, {"crops", {1, 2, 2, 4}}}},
      {"ChannelShuffle", {Image(96)}, {{"group", 8}}},
  };
  for (const OpCase& op : cases) EXPECT_TRUE(MatchesCpuTwin(op));
}

// Only without declared shapes do such groups reach the GPU.
TEST(GpuChannelShuffle, TakesGroupsThatAreNoWholePixels) {
  // Groups of five channels are read in turn: the first channel of each (0, 5, 10), then the
  // second (1, 6, 11), and so on.
  const GpuResult result =
      TryOnGpu({"ChannelShuffle", {Counting({1, 1, 1, 15})}, {{"group", 3}}}, {});
  EXPECT_THAT(result.outputs,
              testing::ElementsAre(
                  Floats({1, 1, 1, 15}, {0, 5, 10, 1, 6, 11, 2, 7, 12, 3, 8, 13, 4, 9, 14})));
}

TEST(GpuSlices, MatchTheCpu) {
  // The first crop ends exactly at the input's edge on every axis, for example 2 + 4 = 6 in width
  // and 8 + 6 = 14 in channels.
  const OpCase cases[] = {
      Crop({1, 1, 2, 8}),
      Crop({-1, 0, -1, -1}),
      {"Split", {Image(24)}, {}, 2},
      Split({8, 8, 8}),
  };
  for (const OpCase& op : cases) EXPECT_TRUE(MatchesCpuTwin(op));
}

// Six channels from an offset inside a block take lanes from two or three input blocks each.
TEST(GpuCrop, CutsTheChannelsAtAnyOffset) {
  // Offset 3 takes channels 3 to 8, which lie in blocks 0, 1 and 2; offset 1 takes 1 to 6, from
  // blocks 0 and 1.
  for (const int offset : {0, 1, 2, 3, 4, 5}) {
    EXPECT_TRUE(MatchesCpuTwin(Crop({1, 1, 2, offset}))) << "channel offset " << offset;
  }
}

// Six channels leave padding lanes in every share, and most shares of them start inside a block.
TEST(GpuSplit, CutsEveryAxisIntoEqualShares) {
  // A length of six on every axis divides by both two and three. Three shares of the channels
  // start at 0, 2 and 4, and the one at 2 lies inside a block. Axis -3 counts from the end and
  // means axis 1.
  const TestTensor input = RandomFloats({6, 6, 6, 6});
  for (const int axis : {0, 1, 2, 3, -3}) {
    for (const int shares : {2, 3}) {
      EXPECT_TRUE(MatchesCpuTwin({"Split", {input}, {{"axis", axis}}, shares}))
          << "axis " << axis << ", " << shares << " shares";
    }
  }
  EXPECT_TRUE(MatchesCpuTwin(Split({6, 6, 6, 6})));
}

TEST(GpuReshapes, MatchTheCpuOnImagesAndBuffers) {
  // The image has 2 * 3 * 6 * 5 = 180 values. In {0, 5, -1, 9} the 0 keeps the input's 2 and the
  // -1 becomes 180 / (2 * 5 * 9) = 2; in {-1, 18} it becomes 10.
  const OpCase cases[] = {
      {"Reshape", {Image(5)}, {kNhwc, kPlainAxes, {"dim", {0, 5, -1, 9}}}},
      {"Reshape", {Image(5)}, {kNhwc, kPlainAxes, {"dim", {-1, 18}}}},
      {"NonlocalReshape", {Image(5), RandomFloats({1, 1, 3, 10})}, {kNhwc}},
      {"Identity", {Image(5)}},
      {"Squeeze", {RandomFloats({2, 1, 1, 7})}, {{"axis", {1, 2}}}},
  };
  for (const OpCase& op : cases) {
    EXPECT_TRUE(MatchesCpuTwin(op, GPU_IMAGE));
    EXPECT_TRUE(MatchesCpuTwin(op, GPU_BUFFER));
  }
}

TEST(GpuReshapes, KeepTheOrderOfAnNchwFramework) {
  // The values must be regrouped as if the channels came before the rows, so copying them in their
  // stored order would be wrong. Images have a kernel for this and buffers do not.
  for (const OpCase& op :
       {NchwReshape({2, 3, 6, 5}, {2, 5, 2, 9}), NchwReshape({2, 3, 6, 5}, {2, 90}),
        NchwReshape({2, 90}, {2, 3, 6, 5})}) {
    EXPECT_TRUE(MatchesCpuTwin(op, GPU_IMAGE));
    EXPECT_TRUE(FallsBackToCpu(op, GPU_BUFFER));
  }
}

TEST(GpuRearrangement, LeavesToTheCpuWhatItHasNoKernelFor) {
  // Among the reasons are a depth of 6, which neither fits in one pixel nor fills whole ones,
  // unequal shares, a target shape given as a tensor instead of an argument, and tensors or
  // results of three axes.
  const OpCase cases[] = {
      DepthToSpace(2, 6),
      DepthToSpace(3, 4, "CRD"),
      {"SpaceToDepth", {Image(6)}, {{"block_size", 3}}},
      Split({8, 16}),
      {"Reshape", {Image(5), Weight(Ints({2}, {-1, 18}))}, {kNhwc, kPlainAxes}},
      {"Reshape", {Image(5), Weight(Ints({1}, {0}))}, {kNhwc, kPlainAxes, {"dim", {2, 9, 10}}}},
      {"Identity", {RandomFloats({2, 3, 5})}},
      {"Squeeze", {RandomFloats({1, 1, 3, 7})}, {kNhwc, kPlainAxes}},
  };
  for (const OpCase& op : cases) EXPECT_TRUE(FallsBackToCpu(op));
}

// Without declared shapes no placer keeps these off the GPU.
TEST(GpuRearrangement, RefusesWhatItCannotMove) {
  // Each case is paired with part of its message. The crop, for instance, would need 3 + 4 = 7
  // columns of 6.
  const std::pair<const char*, OpCase> cases[] = {
      {"output channel not support:6", DepthToSpace(2, 6)},
      {"only blocksize_ == 2", DepthToSpace(3, 4, "CRD")},
      {"the crop for dimension 2 is out of bound, first input size 6, offset 3, second input "
       "size 4",
       Crop({0, 0, 3, 0})},
      {"Crop takes inputs of four axes",
       {"Crop", {Image(8), RandomFloats({2, 8})}, {{"offset", {0, 0, 0, 0}}}}},
      {"axis out of bound", {"Split", {Image(8)}, {{"axis", 4}}, 2}},
      {"Outputs do not split input equally", {"Split", {Image(8)}, {{"axis", 1}}, 2}},
  };
  for (const auto& [reason, op] : cases) {
    // Compares the message and not just the status, so that a refusal for some other reason fails
    // the test.
    EXPECT_THAT(TryOnGpu(op, {}).status.information(), testing::HasSubstr(reason));
  }
}

}  // namespace
}  // namespace vexa::test

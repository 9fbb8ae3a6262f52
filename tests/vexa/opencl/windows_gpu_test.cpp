// The operators that resample an image: pooling, resizing, padding and patch extraction.
#include <limits>

#include "tests/vexa/opencl/cpu_twin.h"
#include "vexa/ops/common/conv_pool_2d_base.h"
#include "vexa/ops/common/pad_base.h"

namespace vexa::test {
namespace {

using ops::PadType;
using ops::PoolingType;

const TestTensor kImage = RandomFloats({2, 5, 7, 6});

// A window of `kernels` whose taps lie `dilations` apart. A dilation comes only with a stride of 1
// on its axis, as on the CPU.
Args Dilated(const std::vector<int>& kernels, const std::vector<int>& strides,
             const std::vector<int>& dilations, Arg padding) {
  return {{"kernels", kernels}, {"strides", strides}, {"dilations", dilations}, std::move(padding)};
}

const Arg kSame = {"padding", ops::SAME}, kValid = {"padding", ops::VALID},
          kFull = {"padding", ops::FULL};

// Dilated windows that start in the padding skip a different number of taps on each axis, and an
// average counts only the taps that reach the input.
TEST(GpuPooling, MatchesTheCpuOnImagesAndOnBuffers) {
  // Below zero, so that padding would win a maximum.
  const TestTensor negative = RandomFloats({2, 7, 9, 5}, 1, -2, -1);
  const std::pair<TestTensor, Args> windows[] = {
      {negative, {{"kernels", {3, 4}}, {"strides", {2, 1}}}},
      {negative, {{"kernels", {2, 3}}, {"strides", {2, 3}}, {"padding_values", {0, 2}}}},
      {RandomFloats({2, 12, 12, 8}), {{"kernels", {12, 12}}, {"strides", {12, 12}}, kValid}},
      {negative, Dilated({3, 3}, {1, 1}, {2, 2}, kSame)},
      {negative, Dilated({2, 3}, {1, 2}, {3, 1}, kValid)},
      {negative, Dilated({3, 2}, {2, 1}, {1, 3}, {"padding_values", {1, 3}})},
      {RandomFloats({1, 8, 11, 4}, 2), Dilated({2, 3}, {1, 1}, {3, 2}, kFull)},
  };
  for (const PoolingType type : {PoolingType::AVG, PoolingType::MAX}) {
    for (auto [input, args] : windows) {
      args.push_back({"pooling_type", type});
      EXPECT_TRUE(MatchesCpuTwin({"Pooling", {input}, args}, GPU_IMAGE));
      EXPECT_TRUE(MatchesCpuTwin({"Pooling", {input}, args}, GPU_BUFFER));
    }
  }
}

// Taps 3 rows apart step over an input of 2 rows from the first row of padding, so that the first
// output row has no tap. Its maximum is the lowest finite value of the output's type: the CPU's
// lowest float, which a half would turn into an infinity.
TEST(GpuPooling, GivesAMaximumWithoutTapsTheLowestFiniteValue) {
  OpCase op = {
      "Pooling", {Floats({1, 2, 1, 2}, {1, 2, 3, 4})}, Dilated({2, 1}, {1, 1}, {3, 1}, kSame)};
  op.args.push_back({"pooling_type", PoolingType::MAX});
  constexpr float kLowestHalf = -65504;
  for (const MemoryType mem_type : {GPU_IMAGE, GPU_BUFFER}) {
    for (const auto& [dtype, lowest] :
         {std::pair{DT_FLOAT, std::numeric_limits<float>::lowest()}, {DT_HALF, kLowestHalf}}) {
      const GpuResult result = TryOnGpu(op, {{1, 2, 1, 2}}, mem_type, dtype);
      ASSERT_EQ(result.status, VEXA_SUCCESS) << result.status.information();
      EXPECT_EQ(result.outputs[0], Floats({1, 2, 1, 2}, {lowest, lowest, 1, 2}))
          << mem_type << " " << dtype;
    }
  }
}

TEST(GpuResize, MatchesTheCpu) {
  const auto mode = [](int code) { return Arg("coordinate_transformation_mode", code); };
  const Arg corners = {"align_corners", 1}, larger = {"size", {11, 16}};
  const OpCase cases[] = {
      {"ResizeBilinear", {kImage}, {larger, corners}},
      {"ResizeBilinear", {RandomFloats({2, 1, 1, 5})}, {larger, corners}},
      {"ResizeBilinear", {kImage, Weight(Ints({2}, {3, 9}))}},
      {"ResizeBilinear", {kImage}, {{"height_scale", 1.5f}, {"width_scale", 2.0f}, mode(1)}},
      {"ResizeBilinear", {kImage}, {{"size", {1, 4}}, mode(2)}},
      {"ResizeBicubic", {kImage}, {larger, corners}},
      {"ResizeBicubic", {kImage}, {larger, mode(1)}},
      {"ResizeNearestNeighbor", {kImage, Ints({2}, {8, 3})}},
      {"ResizeNearestNeighbor", {kImage}, {{"height_scale", 1.5f}, {"width_scale", 2.5f}}},
      {"ResizeNearestNeighbor",
       {kImage},
       {{"size", {20, 7}}, mode(1), {"nearest_mode", "round_prefer_floor"}}},
      {"ResizeNearestNeighbor", {kImage}, {{"size", {9, 13}}, corners}},
      {"ResizeNearestNeighbor", {kImage}, {{"size", {5, 7}}, corners, mode(1)}},
  };
  for (const OpCase& op : cases) EXPECT_TRUE(MatchesCpuTwin(op)) << &op - cases;
}

constexpr PadType kPadTypes[] = {PadType::CONSTANT, PadType::REFLECT, PadType::SYMMETRIC};

OpCase Pad(const TestTensor& input, PadType type, const std::vector<int>& paddings) {
  return {"Pad", {input}, {{"pad_type", type}, {"paddings", paddings}, {"constant_value", 2.5f}}};
}

TEST(GpuPad, MatchesTheCpuOnEveryAxis) {
  const std::vector<int> paddings[] = {
      {0, 0, 4, 1, 2, 6, 0, 0},  // height and width
      {1, 1, 0, 0, 0, 0, 0, 0},  // batch
      {0, 0, 0, 0, 0, 0, 2, 5},  // channels
      {1, 0, 2, 3, 1, 1, 3, 1},  // all four
  };
  for (const PadType type : kPadTypes) {
    for (const std::vector<int>& padding : paddings) {
      EXPECT_TRUE(MatchesCpuTwin(Pad(kImage, type, padding)))
          << "type " << static_cast<int>(type) << ", pads " << testing::PrintToString(padding);
    }
  }
}

// Pads before the channels that are no whole block shift every lane into another block; pads after
// them fill the last block and spill into new ones. A mirror needs pads shorter than the channels.
TEST(GpuPad, MovesTheChannelsBetweenBlocks) {
  for (const index_t channels : {3, 4, 5}) {
    const TestTensor input = RandomFloats({2, 3, 4, channels});
    for (const int pad : {1, 2, 3, 4, 5}) {
      for (const auto& [front, back] : {std::pair(pad, pad - 1), std::pair(pad - 1, pad)}) {
        for (const PadType type : kPadTypes) {
          if (type != PadType::CONSTANT && pad >= channels) continue;
          EXPECT_TRUE(MatchesCpuTwin(Pad(input, type, {0, 0, 0, 0, 0, 0, front, back})))
              << channels << " channels, pads " << front << " and " << back << ", type "
              << static_cast<int>(type);
        }
      }
    }
  }
}

TEST(GpuPad, MirrorsAWholeAxisOnlyIfTheEdgeRepeats) {
  const auto pad = [](PadType type) {
    const Args args = {{"pad_type", type}, {"paddings", {0, 0, 0, 0, 2, 2, 0, 0}}};
    return TryOnGpu({"Pad", {Floats({1, 1, 2, 1}, {1, 2})}, args}, {{1, 1, 6, 1}});
  };
  EXPECT_EQ(pad(PadType::SYMMETRIC).outputs, std::vector{Floats({1, 1, 6, 1}, {2, 1, 1, 2, 2, 1})});
  EXPECT_EQ(pad(PadType::REFLECT).status, VEXA_INVALID_ARGS);
}

// Channels that do not fill a pixel put the taps of a patch into shared output pixels, and leave
// the last one partly empty.
TEST(GpuExtractImagePatches, MatchesTheCpuAtAnyDilationAndChannelCount) {
  const std::pair<Shape, Args> cases[] = {
      {{2, 5, 7, 8}, {{"kernels", {4, 3}}, {"strides", {1, 2}}}},
      {{2, 5, 7, 6}, {{"kernels", {2, 2}}, {"strides", {1, 1}}}},
      {{2, 6, 7, 3}, Dilated({2, 3}, {2, 1}, {1, 2}, kSame)},
      {{1, 7, 8, 4}, Dilated({3, 2}, {1, 1}, {2, 3}, kValid)},
      {{2, 6, 6, 5}, Dilated({3, 3}, {1, 1}, {2, 2}, {"padding_values", {2, 3}})},
      {{1, 9, 7, 8}, Dilated({2, 2}, {1, 2}, {3, 1}, kFull)},
  };
  for (const auto& [shape, args] : cases) {
    EXPECT_TRUE(MatchesCpuTwin({"ExtractImagePatches", {RandomFloats(shape)}, args}));
  }
}

}  // namespace
}  // namespace vexa::test

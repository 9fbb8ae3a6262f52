// The convolutions of every kind, and the dense layer. Rows share their bias and activation where
// they can, since each pair is a program of its own.
#include <gmock/gmock.h>

#include "tests/vexa/opencl/cpu_twin.h"
#include "tests/vexa/opencl/driver_stand_in.h"
#include "tests/vexa/opencl/gpu_rig.h"
#include "vexa/ops/opencl/image/winograd_conv2d.h"

namespace vexa::test {
namespace {

using ops::FULL;
using ops::VALID;

const Arg kUnitStrides = {"strides", {1, 1}};
const Arg kCropped = {"framework_type", CAFFE};

OpInput Constant(Shape shape) { return Weight(RandomFloats(std::move(shape), 2)); }

OpCase Plain(const char* type, Shape input, Shape filter, Args args) {
  return {type, {RandomFloats(std::move(input)), Constant(std::move(filter))}, std::move(args)};
}

// With a bias, and an activation that clips at both ends.
OpCase Fused(const char* type, Shape input, Shape filter, Args args) {
  OpCase op = Plain(type, input, filter, std::move(args));
  // Each input channel of a depthwise filter gives filter[0] outputs.
  const bool depthwise = op.type.starts_with("Depthwise");
  op.inputs.push_back(Constant({depthwise ? filter[0] * filter[1] : filter[0]}));
  op.args.insert(op.args.end(), {{"activation", "RELUX"}, {"max_limit", 1.5f}});
  return op;
}

// The output shape is an input, between the filter and the bias.
OpCase DeconvTo(const std::vector<int32_t>& output, Shape input, Shape filter, Args args) {
  OpCase op = Fused("Deconv2D", std::move(input), std::move(filter), std::move(args));
  op.inputs.insert(op.inputs.begin() + 2, Weight(Ints({4}, output)));
  return op;
}

OpCase Winograd(int block_size, OpCase op) {
  op.args.push_back({"wino_block_size", block_size});
  return op;
}

TEST(GpuConvolutions, MatchTheCpuOnImagesAndOnBuffers) {
  const OpCase cases[] = {
      Fused("Conv2D", {2, 5, 7, 6}, {7, 6, 1, 1}, {kUnitStrides}),
      Fused("Conv2D", {2, 7, 10, 8}, {4, 8, 1, 1}, {{"strides", {3, 2}}}),
      Fused("Conv2D", {2, 4, 5, 3}, {5, 3, 1, 1}, {kUnitStrides, {"padding_values", {2, 3}}}),
      Fused("Conv2D", {2, 6, 11, 5}, {6, 5, 3, 3}, {kUnitStrides}),
      Fused("Conv2D", {2, 8, 13, 3}, {9, 3, 3, 3}, {{"strides", {1, 2}}}),
      Fused("Conv2D", {2, 5, 10, 4}, {4, 4, 3, 3}, {kUnitStrides, {"padding", VALID}}),
      Fused("Conv2D", {2, 5, 7, 5}, {3, 5, 3, 3}, {kUnitStrides, {"dilations", {2, 9}}}),
      // The padded input is as wide as the input, yet shifted.
      Fused("Conv2D", {1, 3, 9, 4}, {4, 4, 3, 3},
            {{"strides", {1, 2}}, {"padding_values", {0, 1}}}),
      Fused("Conv2D", {1, 3, 11, 4}, {4, 4, 3, 2},
            {{"strides", {1, 3}}, {"padding_values", {0, 2}}}),
      Fused("Conv2D", {2, 9, 8, 7}, {5, 7, 5, 2}, {{"strides", {2, 3}}, {"padding", FULL}}),
      Fused("Conv2D", {2, 6, 6, 2}, {2, 2, 2, 4}, {kUnitStrides, {"dilations", {3, 2}}}),
      Plain("Conv2D", {1, 4, 5, 5}, {5, 5, 2, 2}, {kUnitStrides}),
      Fused("DepthwiseConv2d", {2, 6, 9, 7}, {1, 7, 3, 3}, {kUnitStrides}),
      Fused("DepthwiseConv2d", {2, 6, 5, 2}, {1, 2, 2, 5}, {kUnitStrides, {"padding", FULL}}),
      Fused("DepthwiseConv2d", {2, 8, 11, 5}, {1, 5, 3, 4}, {{"strides", {2, 2}}}),
      Fused("DepthwiseConv2d", {2, 5, 6, 6}, {1, 6, 3, 3}, {kUnitStrides, {"dilations", {2, 18}}}),
  };
  for (const OpCase& op : cases) {
    EXPECT_TRUE(MatchesCpuTwin(op, GPU_IMAGE));
    EXPECT_TRUE(MatchesCpuTwin(op, GPU_BUFFER));
  }
}

TEST(GpuConvolutions, MatchTheCpuInTheKernelsThatOnlyImagesHave) {
  const OpCase cases[] = {
      Winograd(2, Fused("Conv2D", {2, 5, 7, 6}, {7, 6, 3, 3}, {kUnitStrides})),
      Winograd(4, Fused("Conv2D", {2, 9, 6, 5}, {6, 5, 3, 3}, {kUnitStrides})),
      Winograd(4, Fused("Conv2D", {1, 6, 7, 4}, {4, 4, 3, 3},
                        {kUnitStrides, {"padding_values", {0, 4}}})),
      Winograd(2, Fused("Conv2D", {2, 8, 13, 3}, {9, 3, 3, 3}, {{"strides", {1, 2}}})),
      // The more channels, the more the transforms magnify any rounding in half.
      Winograd(4, Plain("Conv2D", {1, 12, 12, 32}, {32, 32, 3, 3}, {kUnitStrides})),
      DeconvTo({2, 8, 14, 6}, {2, 4, 7, 5}, {6, 5, 3, 3}, {{"strides", {2, 2}}}),
      DeconvTo({2, 7, 12, 2}, {2, 4, 6, 4}, {2, 4, 4, 4},
               {{"strides", {2, 2}}, {"dim", {2, 7, 12, 2}}}),
      // The last row and column lie beyond all that the filter touches.
      DeconvTo({1, 9, 10, 3}, {1, 3, 4, 2}, {3, 2, 2, 3},
               {{"strides", {3, 2}}, {"padding", VALID}}),
      // More is cropped than the filter overlaps.
      Fused("Deconv2D", {2, 5, 6, 7}, {5, 7, 3, 2},
            {kCropped, {"strides", {1, 3}}, {"padding_values", {5, 3}}}),
      Fused("DepthwiseDeconv2d", {2, 4, 7, 6}, {1, 6, 4, 3},
            {{"strides", {3, 2}}, {"padding_values", {3, 1}}, {"group", 6}}),
      Fused("FullyConnected", {2, 3, 2, 9}, {7, 9, 3, 2}, {}),
      Fused("FullyConnected", {3, 1, 1, 2}, {601, 2, 1, 1}, {}),
  };
  for (const OpCase& op : cases) EXPECT_TRUE(MatchesCpuTwin(op));
}

// Rows dilated under a filter one row high, and depthwise filters whose rows and columns step
// differently. A dilation comes only with a stride of 1 on its axis, as on the CPU.
TEST(GpuConvolutions, MatchTheCpuAtAnyStrideAndDilation) {
  const OpCase cases[] = {
      Plain("Conv2D", {1, 4, 6, 3}, {2, 3, 1, 3}, {kUnitStrides, {"dilations", {2, 2}}}),
      Fused("Conv2D", {2, 5, 7, 6}, {5, 6, 1, 1}, {kUnitStrides, {"dilations", {2, 2}}}),
      Fused("Conv2D", {2, 7, 9, 5}, {6, 5, 1, 1},
            {{"strides", {1, 2}}, {"dilations", {3, 1}}, {"padding_values", {2, 1}}}),
      Fused("Conv2D", {2, 6, 13, 5}, {3, 5, 1, 4},
            {{"strides", {1, 3}}, {"dilations", {2, 1}}, {"padding", FULL}}),
      Fused("Conv2D", {1, 5, 11, 4}, {4, 4, 1, 2},
            {kUnitStrides, {"dilations", {3, 2}}, {"padding", VALID}}),
      Plain("DepthwiseConv2d", {1, 5, 5, 3}, {1, 3, 3, 3}, {{"strides", {2, 1}}}),
      Fused("DepthwiseConv2d", {2, 6, 13, 6}, {1, 6, 3, 3}, {{"strides", {1, 2}}}),
      Fused("DepthwiseConv2d", {2, 12, 11, 5}, {1, 5, 3, 4},
            {{"strides", {3, 2}}, {"padding", FULL}}),
      Fused("DepthwiseConv2d", {2, 9, 14, 7}, {1, 7, 2, 3},
            {{"strides", {1, 3}}, {"dilations", {2, 1}}}),
  };
  for (const OpCase& op : cases) {
    EXPECT_TRUE(MatchesCpuTwin(op, GPU_IMAGE));
    EXPECT_TRUE(MatchesCpuTwin(op, GPU_BUFFER));
  }
  // A filter that is computed reaches the kernel whatever the placer knows of it.
  EXPECT_TRUE(MatchesCpuTwin({"Conv2D",
                              {RandomFloats({1, 9, 8, 3}), RandomFloats({1, 3, 3, 4}, 2)},
                              {{"strides", {1, 2}}, {"dilations", {2, 1}}}},
                             GPU_IMAGE));
}

// Input channel c gives the output channels c * multiplier + m, each through a filter of its own.
// Where the input has whole blocks of channels, the last output block ends with the last input.
TEST(GpuConvolutions, MatchTheCpuWithSeveralOutputsForEachInputChannel) {
  const OpCase cases[] = {
      Fused("DepthwiseConv2d", {2, 6, 9, 3}, {2, 3, 3, 3}, {kUnitStrides}),
      Fused("DepthwiseConv2d", {2, 7, 8, 4}, {2, 4, 3, 3},
            {{"strides", {2, 2}}, {"padding", FULL}}),
      Fused("DepthwiseConv2d", {2, 8, 11, 5}, {3, 5, 3, 4}, {{"strides", {1, 2}}}),
      Fused("DepthwiseConv2d", {1, 5, 7, 6}, {2, 6, 3, 3},
            {{"strides", {2, 1}}, {"padding_values", {2, 3}}}),
      Plain("DepthwiseConv2d", {1, 9, 10, 4}, {3, 4, 2, 3},
            {kUnitStrides, {"dilations", {2, 3}}, {"padding", VALID}}),
      Plain("DepthwiseConv2d", {2, 5, 6, 1}, {4, 1, 3, 3}, {kUnitStrides}),
  };
  for (const OpCase& op : cases) {
    EXPECT_TRUE(MatchesCpuTwin(op, GPU_IMAGE));
    EXPECT_TRUE(MatchesCpuTwin(op, GPU_BUFFER));
  }
}

TEST(GpuConvolutions, FuseEveryActivation) {
  for (const char* name : {"RELU", "TANH", "SIGMOID", "LEAKYRELU", "ELU"}) {
    EXPECT_TRUE(MatchesCpuTwin(
        Plain("Conv2D", {1, 3, 3, 5}, {6, 5, 1, 1},
              {kUnitStrides, {"activation", name}, {"activation_coefficient", 0.3f}})))
        << name;
  }
}

TEST(GpuConvolutions, TakeAFilterAndABiasThatAreComputed) {
  const OpCase op = {"Conv2D",
                     {RandomFloats({2, 5, 7, 6}), RandomFloats({3, 3, 6, 5}, 2), RandomFloats({5})},
                     {kUnitStrides, {"activation", "RELUX"}, {"max_limit", 1.5f}}};
  EXPECT_TRUE(MatchesCpuTwin(op, GPU_IMAGE));
  EXPECT_TRUE(MatchesCpuTwin(op, GPU_BUFFER));
}

TEST(GpuConvolutions, LeaveToTheCpuWhatTheyCannotTake) {
  const OpCase cases[] = {
      Plain("Conv2D", {1, 4, 4, 3}, {2, 3, 1, 1},
            {kUnitStrides, {"activation", "HARDSIGMOID"}, {"hardsigmoid_alpha", 0.5f}}),
      Plain("DepthwiseDeconv2d", {1, 3, 3, 4}, {2, 4, 3, 3}, {kUnitStrides, {"group", 2}}),
  };
  for (const OpCase& op : cases) EXPECT_TRUE(FallsBackToCpu(op));
  EXPECT_TRUE(FallsBackToCpu(
      Plain("Deconv2D", {1, 3, 3, 4}, {2, 4, 3, 3}, {kCropped, kUnitStrides}), GPU_BUFFER));
}

TEST(GpuConvolutions, RefuseWeightsAndStridesThatDoNotSuitTheInput) {
  OpCase short_bias = Plain("Conv2D", {1, 4, 4, 4}, {8, 4, 1, 1}, {kUnitStrides});
  short_bias.inputs.push_back(Constant({3}));
  const std::pair<OpCase, const char*> cases[] = {
      {short_bias, "The bias [3]"},
      {Plain("Conv2D", {1, 4, 4, 4}, {8, 3, 3, 3}, {kUnitStrides}), "3 != 4"},
      {Plain("DepthwiseConv2d", {1, 4, 4, 8}, {1, 4, 3, 3}, {kUnitStrides}), "4 != 8"},
      {Plain("Deconv2D", {1, 4, 4, 4}, {8, 9, 1, 1}, {kCropped, kUnitStrides}), "9 != 4"},
      {Plain("DepthwiseDeconv2d", {1, 4, 4, 8}, {1, 8, 3, 3}, {{"strides", {1, 0}}, {"group", 8}}),
       "strides should be > 0."},
      {Plain("FullyConnected", {1, 4, 4, 4}, {8, 4, 4, 2}, {}), "don't match"},
      {Plain("Conv2D", {1, 8, 8, 4}, {8, 4, 3, 3}, {{"strides", {2, 1}}, {"dilations", {2, 1}}}),
       "If dilations > 1, strides should be 1"},
  };
  for (const auto& [op, reason] : cases) {
    EXPECT_THAT(TryOnGpu(op, {{1, 4, 4, 8}}).status.information(), testing::HasSubstr(reason));
  }
}

// The layout in which a convolution that asks for Winograd blocks of this size keeps its filter.
std::optional<BufferContentType> FilterLayoutOfWinograd(int block_size) {
  TestGraph graph;
  graph.Input("input", RandomFloats({1, 8, 8, 4}), DataFormat::NHWC);
  graph.Weight("filter", RandomFloats({4, 4, 3, 3}));
  graph.Op("Conv2D", {"input", "filter"}, {"output"},
           {kUnitStrides, {"data_format", DataFormat::AUTO}, {"wino_block_size", block_size}},
           {{1, 8, 8, 4}});
  graph.Output("output");
  GpuRig rig;
  if (rig.Load(graph) != VEXA_SUCCESS) return std::nullopt;
  const Tensor* filter = rig.workspace().GetTensor("filter_vexa_identity_transformed");
  return filter != nullptr ? std::optional(filter->content_type()) : std::nullopt;
}

TEST(GpuWinograd, ConvertsTheFilterOfAnOperatorThatAsksForIt) {
  for (const auto& [block_size, expected] : {std::pair{4, WINOGRAD_FILTER}, {3, CONV2D_FILTER}}) {
    EXPECT_EQ(FilterLayoutOfWinograd(block_size), expected);
  }
}

TEST(GpuWinograd, IsNotTakenOnADeviceThatDoesNotTellItsLargestImage) {
  DriverStandIn driver;
  driver.tells_image_sizes = false;
  EXPECT_EQ(FilterLayoutOfWinograd(4), CONV2D_FILTER);
}

TEST(GpuWinograd, TakesTheLargestBlockWhoseImagesFit) {
  // 256 blocks of 4 with 36 x 32 rows, or 1024 blocks of 2 with 16 x 32 rows.
  const std::pair<ops::HeightWidth, int> cases[] = {
      {{1153, 257}, 4}, {{1152, 1025}, 2}, {{1152, 1024}, 0}, {{512, 4096}, 0}};
  for (const auto& [max_image_size, expected] : cases) {
    int block_size = 4;
    const bool applies = ops::opencl::image::IsWinogradApplicable(max_image_size, {32, 8, 3, 3},
                                                                  {1, 64, 64, 32}, {}, &block_size);
    EXPECT_EQ(applies ? block_size : 0, expected);
  }
}

}  // namespace
}  // namespace vexa::test

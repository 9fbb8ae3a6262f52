// The geometry of windows, and the four convolution operators around their kernels.
#include "tests/vexa/support/expect_refused.h"
#include "tests/vexa/support/plain_convolution.h"

namespace vexa::test {
namespace {

using namespace ops;

// Only the height varies. The width has input 1 and kernel 1, so it must always come out as 1 with
// no padding.
TEST(WindowGeometry, GivesTheOutputAndThePaddingOfOneAxis) {
  struct Case {
    index_t in, kernel;
    WindowArgs window;
    RoundType round_type;
    index_t out, padding;
  };
  // The padding is the total for both sides. SAME with input 224, kernel 3 and stride 2 gives 112
  // outputs, which need 111 * 2 + 3 = 225 inputs, hence 1. A dilation of 2 stretches the kernel
  // from 3 to 5, hence 4 for input 5. In the last two rows (7 + 1 - 3) / 2 is 2.5, which FLOOR and
  // CEIL turn into 3 and 4 outputs, while the explicit padding stays 1.
  const Case cases[] = {
      {224, 3, {{2, 1}, {1, 1}, SAME}, FLOOR, 112, 1},
      {5, 3, {{1, 2}, {2, 1}, SAME}, FLOOR, 5, 4},
      {2, 3, {{1, 1}, {1, 1}, VALID}, FLOOR, 0, 0},
      {2, 3, {{2, 1}, {1, 1}, VALID}, FLOOR, 1, 1},  // the division truncates towards zero
      {4, 3, {{1, 1}, {1, 1}, FULL}, FLOOR, 6, 4},
      {7, 3, {{2, 1}, {1, 1}, FULL, {{1, 0}}}, FLOOR, 3, 1},
      {7, 3, {{2, 1}, {1, 1}, FULL, {{1, 0}}}, CEIL, 4, 1},
  };
  for (const auto& [in, kernel, window, round_type, out, padding] : cases) {
    const WindowGeometry geometry =
        CalcWindowGeometry({2, in, 1, 3}, DataFormat::NHWC, {8, 3, kernel, 1}, window, round_type);
    EXPECT_EQ(geometry.output_shape, (Shape{2, out, 1, 8}));
    EXPECT_EQ(geometry.padding, (HeightWidth{padding, 0}));
  }
}

TEST(DeconvGeometry, GivesThePaddingOfTheExpandedInput) {
  // The padded height is (4 - 1) * 2 + 4 = 10, and cropping 2 leaves 8. The input expanded by the
  // stride is 7 high, and a kernel of 4 needs 8 + 4 - 1 = 11 to give 8 rows, so in_pad is 4. The
  // channels are the 2 of the filter times 3 groups.
  const DeconvGeometry cropped =
      CalcDeconvShapeAndPadding({1, 4, 4, 6}, DataFormat::NHWC, {2, 6, 4, 2},
                                {.strides = {2, 2}, .paddings = {2, 0}, .group = 3});
  EXPECT_EQ(cropped.output_shape, (Shape{1, 8, 8, 6}));
  EXPECT_EQ(cropped.padded_output_shape, (Shape{1, 10, 8, 6}));
  EXPECT_EQ(cropped.in_pad, (HeightWidth{4, 2}));

  // The requested shape is given in NHWC order although the input is NCHW, so the result has its
  // channels moved to axis 1. The full output is (4 - 1) * 2 + 3 = 9 on both axes; cutting it to 8
  // and 7 gives the out_pad of 1 and 2.
  const DeconvGeometry requested =
      CalcDeconvShapeAndPadding({1, 6, 4, 4}, DataFormat::NCHW, {16, 6, 3, 3},
                                {.strides = {2, 2}, .framework = TENSORFLOW}, {1, 8, 7, 16});
  EXPECT_EQ(requested.output_shape, (Shape{1, 16, 8, 7}));
  EXPECT_EQ(requested.out_pad, (HeightWidth{1, 2}));
  EXPECT_EQ(requested.in_pad, (HeightWidth{3, 2}));
}

// The expected tensors come from plain loops that know nothing of padding types, so each case
// states the padding as numbers worked out by hand.
TEST(ConvolutionOps, ApplyTheirWindowThenBiasThenActivation) {
  const TestTensor input = RandomFloats({2, 8, 6, 9}), bias = RandomFloats({8}, 2);
  // The filter shapes start with the output channels, then the input channels. With 8 groups the
  // thin filter still yields 8 outputs, as the grouped one does with 4 per group and 2 groups, so
  // one bias of 8 fits every case.
  const TestTensor dense = RandomFloats({8, 8, 3, 3}, 3), thin = RandomFloats({1, 8, 3, 3}, 4);
  const TestTensor grouped = RandomFloats({4, 8, 3, 3}, 5);
  // 81 columns of a matrix product: two strips, which end their stretches of each row apart.
  const TestTensor wide = RandomFloats({2, 8, 9, 9}, 6), pointwise = RandomFloats({8, 8, 1, 1}, 7);
  const Arg unit_strides = {"strides", {1, 1}}, double_strides = {"strides", {2, 2}};
  struct Case {
    std::string type;
    std::vector<TestTensor> inputs;
    Args args;
    TestTensor convolved;
  };
  // Without a "padding" argument the expected padding is that of SAME. On the 6 by 9 input, stride
  // 2 gives 3 by 5 outputs, so the height needs 2 * 2 + 3 - 6 = 1 and the width 4 * 2 + 3 - 9 = 2.
  // Dilations of 2 and 18 stretch the kernel to 5 and 37, hence 4 and 36. For the deconvolution to
  // 12 by 17, the full output is 13 by 19, so 1 and 2 are cut off.
  const Case cases[] = {
      {"Conv2D",
       {input, dense, bias},
       {unit_strides},
       PlainConvolution(input, dense, {.padding = {2, 2}})},
      {"Conv2D",
       {input, dense, bias},
       {double_strides},
       PlainConvolution(input, dense, {.strides = {2, 2}, .padding = {1, 2}})},
      {"Conv2D",
       {input, dense, bias},
       {{"strides", {3, 3}}, {"padding", FULL}, {"padding_values", {1, 4}}},
       PlainConvolution(input, dense, {.strides = {3, 3}, .padding = {1, 4}})},
      {"Conv2D", {wide, pointwise, bias}, {unit_strides}, PlainConvolution(wide, pointwise, {})},
      {"DepthwiseConv2d",
       {input, thin, bias},
       {unit_strides},
       PlainDepthwiseConvolution(input, thin, {.padding = {2, 2}})},
      {"DepthwiseConv2d",
       {input, thin, bias},
       {double_strides, {"padding", VALID}},
       PlainDepthwiseConvolution(input, thin, {.strides = {2, 2}})},
      {"DepthwiseConv2d",
       {input, thin, bias},
       {unit_strides, {"dilations", {2, 18}}},
       PlainDepthwiseConvolution(input, thin, {.dilations = {2, 18}, .padding = {4, 36}})},
      {"Deconv2D",
       {input, dense, Ints({4}, {2, 12, 17, 8}), bias},
       {double_strides},
       PlainDeconvolution(input, dense, {.strides = {2, 2}, .padding = {1, 2}})},
      // The kernel does not reach the last column.
      {"Deconv2D",
       {input, dense, Ints({4}, {2, 13, 20, 8}), bias},
       {double_strides, {"padding", VALID}},
       PlainDeconvolution(input, dense, {.strides = {2, 2}, .padding = {0, -1}})},
      {"Deconv2D",
       {input, dense, bias},
       {unit_strides, {"framework_type", CAFFE}, {"group", 2}},
       PlainDeconvolution(input, dense, {})},
      {"DepthwiseDeconv2d",
       {input, thin, bias},
       {double_strides, {"group", 8}, {"padding_values", {2, 3}}},
       PlainDeconvolution(input, thin, {.strides = {2, 2}, .padding = {2, 3}}, 8)},
      {"DepthwiseDeconv2d",
       {input, grouped, bias},
       {unit_strides, {"group", 2}},
       PlainDeconvolution(input, grouped, {}, 2)},
  };
  // The cases are const, so each is taken by value to let the activation arguments be appended to
  // its own copy.
  for (auto [type, inputs, args, convolved] : cases) {
    args.insert(args.end(), {{"activation", "RELUX"}, {"max_limit", 2.5f}});
    // The clamp from 0 to 2.5 must come after the bias; clamping first would let the bias push
    // values outside that range.
    EXPECT_TRUE(Near(RunOp(type, inputs, args), BiasedAndClamped(convolved, bias, 0, 2.5f)))
        << type << MakeString(convolved.shape);
  }
}

TEST(ConvolutionOps, RefuseArgumentsAndShapesThatDoNotFit) {
  // The input has 6 channels on axis 1, and the filter takes 6 and yields 2. The rows below each
  // upset one such agreement; a requested width of 9, for example, needs 5 input columns at stride
  // 2, not 4.
  const TestTensor input = Counting({1, 6, 4, 4}), filter = Counting({2, 6, 3, 3});
  const TestTensor narrow = Counting({2, 5, 3, 3});
  const Arg strides = {"strides", {2, 2}};
  ExpectRefused({
      {"strides needs a height", "Conv2D", {input, filter}},
      {"padding_values needs", "Conv2D", {input, filter}, {strides, {"padding_values", {1}}}},
      {"Invalid paddings", "Conv2D", {input, filter}, {strides, {"padding_values", {-1, 0}}}},
      {"Invalid strides", "Conv2D", {input, filter}, {{"strides", {1, 0}}}},
      {"strides should be 1", "Conv2D", {input, filter}, {strides, {"dilations", {1, 2}}}},
      {"Unsupported padding type: 3", "Conv2D", {input, filter}, {strides, {"padding", 3}}},
      {"activation type: relu", "Conv2D", {input, filter}, {strides, {"activation", "relu"}}},
      {"PRELU takes its slopes", "Conv2D", {input, filter}, {strides, {"activation", "PRELU"}}},
      {"4-dimensional", "Conv2D", {Counting({6, 4, 4}), filter}, {strides}},
      {"The bias [3]", "Conv2D", {input, filter, Counting({3})}, {strides}},
      {"filter_shape[1]", "DepthwiseConv2d", {input, narrow}, {strides}},
      {"4-dims", "Deconv2D", {input, filter}, {strides}},
      {"4-dims", "Deconv2D", {input, filter, Ints({3}, {1, 8, 8})}, {strides}},
      {"5!=4", "Deconv2D", {input, filter, Ints({4}, {1, 8, 9, 2})}, {strides}},
      {"does not suit", "Deconv2D", {input, filter, Ints({4}, {1, 8, 8, 1})}, {strides}},
      {"does not suit", "Deconv2D", {input, filter, Ints({4}, {2, 8, 8, 2})}, {strides}},
      {"filter->dim(1)", "DepthwiseDeconv2d", {input, narrow}, {strides, {"group", 2}}},
      {"channel and group", "DepthwiseDeconv2d", {input, filter}, {strides, {"group", 4}}},
      {"channel and group", "DepthwiseDeconv2d", {input, filter}, {strides, {"group", 0}}},
  });
}

// Two chained operators share one graph, so the intermediate tensor and the scratch memory of both
// kernels take part.
TEST(ConvolutionOps, ASecondRunAllocatesNothing) {
  TestGraph graph;
  graph.Input("input", RandomFloats({2, 8, 19, 19}));
  graph.Input("filter", RandomFloats({8, 8, 3, 3}, 2));
  graph.Op("Conv2D", {"input", "filter"}, {"hidden"}, {{"strides", {1, 1}}});
  graph.Op("Deconv2D", {"hidden", "filter"}, {"output"},
           {{"strides", {2, 2}}, {"framework_type", CAFFE}, {"padding_values", {1, 1}}});
  CpuRig rig;
  ASSERT_EQ(rig.Load(graph), VEXA_SUCCESS);
  ASSERT_EQ(rig.Run(), VEXA_SUCCESS);
  // The result is read out before the second run, which writes the same output tensor.
  const TestTensor first = rig.Get("output");
  // From here the next allocation would fail, so the second run succeeds only if it reuses what
  // the first one obtained. Set before the first run, this would break the setup itself.
  rig.allocations().fail_at = rig.allocations().count;
  ASSERT_EQ(rig.Run(), VEXA_SUCCESS);
  EXPECT_EQ(rig.Get("output"), first);
}

}  // namespace
}  // namespace vexa::test

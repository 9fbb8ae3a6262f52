/*
 * Checks the convolution kernels, the convolution layer and two reference routines, partly against
 * ScalarConv and partly against values worked out by hand. RunKernel does for a bare kernel what
 * its caller must prepare: padding, fixed-point multipliers and the split into groups. RunLayer
 * instead goes through a packed parameter chunk and the whole layer, including the scaling of the
 * input to 8 bits. Comparisons are exact, so rounding and wrapping count as part of the result.
 */
#include "facecnn/layers/convolution.h"

#include <gmock/gmock.h>

#include "facecnn/conv/reference.h"
#include "facecnn/math/padding.h"
#include "tests/facecnn/layer_fixture.h"

namespace facecnn {
namespace {

using ::testing::Each;
using ::testing::ElementsAre;

// Runs all groups through one kernel. The input must fit 8 bits.
Shorts RunKernel(void (*kernel)(const ConvArgs&), const ConvParams& conv, const Tensor& input) {
  const ConvRecord& r = conv.record;
  const int pad = r.pad_size;
  const int width = input.w + 2 * pad;
  const int height = input.h + 2 * pad;
  // Output sizes come from the padded width and height, so the kernel needs no border cases: 31
  // columns with a padding of 1 give (33 - 3) / 2 + 1 = 16 positions for a 3x3 kernel at stride 2.
  const ConvGeometry group{input.c / r.group,
                           width,
                           height,
                           r.output_channels / r.group,
                           (width - r.kernel_size) / r.stride_w + 1,
                           (height - r.kernel_size) / r.stride_h + 1,
                           r.kernel_size,
                           r.stride_w,
                           r.stride_h};
  const std::vector<int8_t> bytes(input.values.begin(), input.values.end());
  const auto padded = PadPlanesS8(bytes.data(), input.c, input.w, input.h, {pad, pad, pad, pad}, 0);
  Ints multipliers;
  // Turns a divisor into a rounded multiplier with 15 fraction bits: a scale of 16 becomes 2048.
  for (const float scale : conv.weight_scale) multipliers.push_back(32768.0f / scale + 0.5);
  Shorts output(r.output_channels * group.positions());
  for (int g = 0; g < r.group; ++g) {
    const int o = g * group.output_channels;
    // Each group gets its own slice of the padded input, weights, biases, multipliers and output,
    // all offset by its first output channel except the input.
    kernel({group,
            &padded[g * padded.size() / r.group],
            &conv.weights[o * group.taps()],
            {&conv.bias[o], &multipliers[o]},
            r.accumulate_16bit != 0,
            &output[o * group.positions()]});
  }
  return output;
}

TEST(ConvKernels, DirectAndIm2colEqualAScalarLoop) {
  std::mt19937 random(1);
  for (const ConvCase& test : ConvCases()) {
    SCOPED_TRACE(test.name);
    const Tensor input = EightBitInput(test, random);
    ConvParams conv = RandomConv(test.record, random);
    // ScalarConv rescales its input and the kernels do not. They agree because EightBitInput puts
    // -127 in every channel, which makes that scaling exactly 1.
    EXPECT_EQ(RunKernel(ConvDirect, conv, input), ScalarConv(conv, input).values);
    EXPECT_EQ(RunKernel(ConvIm2colGemm, conv, input), ScalarConv(conv, input).values);

    conv.record.accumulate_16bit = 1;  // with weights whose sums fit
    // The deepest case has 17 * 9 = 153 taps, so a sum reaches at most 153 * 127 = 19431 and stays
    // within 16 bits.
    conv.weights = RandomValues<int8_t>(conv.weights.size(), -1, 1, random);
    std::ranges::fill(conv.weight_scale, 1);
    EXPECT_EQ(RunKernel(ConvDirect, conv, input), ScalarConv(conv, input).values);
    EXPECT_EQ(RunKernel(ConvIm2colGemm, conv, input), ScalarConv(conv, input).values);
  }
}

TEST(ConvKernels, TheLargestProductsStayExactUnlessSumsAre16Bit) {
  const Tensor input{24, 1, 9, Shorts(24 * 9, -127)};
  // Each product is -127 * -128 = 16256. The 24 of them add up to 390144, far beyond 16 bits, and
  // dividing by 16 gives 24384, which fits the output.
  ConvParams conv{{24, 1, 1}, std::vector<int8_t>(24, -128), {0}, {16}};
  EXPECT_THAT(RunKernel(ConvDirect, conv, input), Each(24 * 16256 / 16));
  EXPECT_THAT(RunKernel(ConvIm2colGemm, conv, input), Each(24 * 16256 / 16));

  conv.record.accumulate_16bit = 1;
  // Here the whole sum wraps once to 16 bits: 390144 - 6 * 65536 = -3072, and the output is -192.
  EXPECT_THAT(RunKernel(ConvDirect, conv, input), Each((24 * 16256 - 6 * 65536) / 16));
  // The expected value is that of eight separate 16-bit sums of three products, each wrapping to
  // -16768, added without wrapping: -134144 / 16 = -8384.
  EXPECT_THAT(RunKernel(ConvIm2colGemm, conv, input), Each(8 * (3 * 16256 - 65536) / 16));
}

TEST(ConvLayer, RequantizesEachGroupByItsOwnMaximum) {
  std::mt19937 random(2);
  for (const ConvCase& test : ConvCases()) {
    SCOPED_TRACE(test.name);
    Tensor input = RandomTensor(test.record.input_channels, test.height, test.width, 900, random);
    // Its magnitude, 32768, does not fit a short once negated. It also gives the last group a much
    // larger maximum than the 900 that bounds the others.
    input.values.back() = INT16_MIN;
    const ConvParams conv = RandomConv(test.record, random);
    EXPECT_EQ(RunLayer(LayerType::kConv, Pack(conv), {input}).value().values,
              ScalarConv(conv, input).values);
  }
}

TEST(ConvLayer, KnownValues) {
  // The second output has a weight scale of 0, and just its bias of 7 is expected, whatever the
  // input.
  const ConvParams conv{{1, 3, 1}, {100, 100, 100}, {0, 7, 32700}, {200, 0, 200}};
  const auto run = [&](const Shorts& values) {
    return RunLayer(LayerType::kConv, Pack(conv), {{1, 1, 3, values}}).value().values;
  };
  // The inputs become 127, -64 and 1, and the multiplier is 1290. Outputs wrap.
  EXPECT_THAT(run({1000, -500, 7}), ElementsAre(500, -252, 4, 7, 7, 7, -32336, 32448, 32704));
  EXPECT_THAT(run({0, 0, 0}), ElementsAre(0, 0, 0, 7, 7, 7, 32700, 32700, 32700));
}

TEST(ConvLayer, TheScalarForwardDoesNotRequantize) {
  CFixedConvLayer layer({LayerType::kConv, "", {{0}}});
  // The middle row of the kernel is 0, 2, 4, so the first output is (2 * 10000 + 4 * 3) / 2 + 1 =
  // 10007. The input of 10000 takes part unscaled, and positions beyond the border count as 0.
  const Bytes chunk = Pack(ConvParams{{1, 1, 3, 1, 1}, {0, 0, 0, 0, 2, 4, 0, 0, 0}, {1}, {2}});
  ASSERT_TRUE(layer.LoadParams(ByteReader(chunk)));
  Shorts input{10000, 3, 5};
  Shorts output(3);
  CFixedCNNBlob producer, blob;
  producer.cpu_data = input.data();
  blob.cpu_data = output.data();
  blob.inputs = {{{1, 1, 1, 3, 3}, &producer}};
  blob.output_shapes.resize(1);
  ASSERT_TRUE(layer.Reshape(blob) && layer.ForwardCpuScalar(blob));
  EXPECT_THAT(output, ElementsAre(10007, 14, 6));
}

TEST(ReferenceConvolutions, OneTruncatesAndWrapsTheOtherRoundsAndSaturates) {
  const ConvGeometry geometry{1, 4, 2, 2, 2, 1, 2, 2, 1};
  const int8_t input[] = {1, 0, -1, 0, 0, 1, 0, -1};
  const int8_t weights[] = {2, 9, 9, 3, 100, 0, 0, 100};
  const int16_t bias[] = {0, 32700};
  const float scales[] = {0.5f, 0.5f};
  Shorts output(4);
  // The first kernel sums to 5 and -5, and half of that truncates to 2 and -2. The second gives
  // 100 + 32700 = 32800, which wraps to -32736.
  ConvInt8Reference(geometry, input, weights, bias, 0.5f, output.data());
  EXPECT_THAT(output, ElementsAre(2, -2, -32736, 32600));

  // The second reference rounds 2.5 to 3 and clamps 32800 to 32767. It also prints the value that
  // did not fit, so the output is captured and compared.
  testing::internal::CaptureStdout();
  ConvInt8Im2colReference(geometry, input, weights, bias, scales, output.data());
  EXPECT_EQ(testing::internal::GetCapturedStdout(), std::string(70, '-') + "32800.000000\n");
  EXPECT_THAT(output, ElementsAre(3, -3, 32767, 32600));
}

}  // namespace
}  // namespace facecnn

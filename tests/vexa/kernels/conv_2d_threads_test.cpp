/*
 * Checks the convolution kernels against a plain implementation of the definition, on one thread
 * and on eight. A key of operation, implementation and tag selects a kernel; kCases pairs the keys
 * with filter sizes and windows that they can handle. The main test runs them over several output
 * sizes, with and without a function applied to finished planes. Others check when a prepared
 * filter may be kept, that a specialised kernel refuses filters and windows it is not made for,
 * and which tag is chosen for a given filter and window.
 */
#include "vexa/ops/delegator/conv_2d.h"

#include <algorithm>

#include "tests/vexa/kernels/kernel_test.h"
#include "tests/vexa/support/plain_convolution.h"

namespace vexa::test {
namespace {

using ops::HeightWidth;
using ops::delegator::Conv2d;
using ops::delegator::Conv2dParam;
using enum ImplType;

ON_ONE_AND_EIGHT_THREADS(Convolution);

// A key without a tag means the general kernel, which takes any filter size and window; a tagged
// one must be given the size and strides that its tag names.
struct Case {
  DelegatorInfo key;
  HeightWidth kernel;
  HeightWidth strides = {1, 1};
  HeightWidth dilations = {1, 1};
};

// Apart from the 1x1 one at stride 2, the untagged cases use a kernel, stride or dilation that
// differs between height and width, so that mixing up the two shows.
const Case kCases[] = {
    {{"Conv2d", NEON, "K1x1"}, {1, 1}},
    {{"Conv2d", NEON, "K3x3Winograd"}, {3, 3}},
    {{"Conv2d", NEON, "K3x3S1"}, {3, 3}},
    {{"Conv2d", NEON, "K3x3S2"}, {3, 3}, {2, 2}},
    {{"Conv2d", NEON, "K5x5S1"}, {5, 5}},
    {{"Conv2d", NEON, "K7x7S1"}, {7, 7}},
    {{"Conv2d", NEON, "K7x7S2"}, {7, 7}, {2, 2}},
    {{"Conv2d", NEON, "K7x7S3"}, {7, 7}, {3, 3}},
    {{"Conv2d", NEON, "K1x7S1"}, {1, 7}},
    {{"Conv2d", NEON, "K7x1S1"}, {7, 1}},
    {{"Conv2d", NEON, "K1x15S1"}, {1, 15}},
    {{"Conv2d", NEON, "K15x1S1"}, {15, 1}},
    {{"Conv2d", NEON}, {1, 1}, {2, 2}},
    {{"Conv2d", NEON}, {2, 3}, {1, 4}, {3, 1}},
    {{"Conv2d", NEON}, {3, 2}, {2, 1}, {1, 2}},
    {{"Conv2d", REF}, {2, 3}, {1, 4}, {3, 1}},
    {{"Conv2d", REF}, {3, 2}, {2, 1}, {1, 2}},
    {{"DepthwiseConv2d", NEON, "K3x3S1"}, {3, 3}},
    {{"DepthwiseConv2d", NEON, "K3x3S2"}, {3, 3}, {2, 2}},
    {{"DepthwiseConv2d", REF}, {5, 4}, {1, 2}},
    {{"DepthwiseConv2d", REF}, {3, 3}, {1, 1}, {2, 6}},
    {{"DepthwiseConv2d", NEON}, {5, 4}, {1, 2}},
    {{"DepthwiseConv2d", NEON}, {3, 3}, {1, 1}, {2, 6}},
};

// Each output plane gains its own number, counted through the batch, once it is complete.
TestTensor EndedPlanes(const TestTensor& planes) {
  std::vector<float> values = planes.values();
  const index_t plane_size = planes.shape[2] * planes.shape[3];
  // Planes are numbered across the batch: with seven channels, channel 0 of the second image is
  // plane 7.
  for (size_t i = 0; i < values.size(); ++i) values[i] += static_cast<float>(i / plane_size);
  return Floats(planes.shape, values);
}

// Seven output channels leave a rest in every block. The sizes, of the output at stride 1, give
// partial tiles, whole tiles read straight from the input, one value, and windows of padding alone.
// Each plane ends once, after all its values are in place, whether the kernel ends it or not.
TEST_P(Convolution, EveryKernelMatchesTheDefinition) {
  const std::pair<HeightWidth, HeightWidth> sizes_and_paddings[] = {
      {{19, 23}, {2, 2}}, {{6, 13}, {3, 1}}, {{4, 8}, {0, 0}},
      {{3, 15}, {0, 0}},  {{1, 1}, {0, 0}},  {{11, 12}, {9, 10}}};
  // Adding a number shows when and how often a plane is ended: twice would add it twice, and
  // values written afterwards would lack it. Plane 0 gains nothing either way. It touches nothing
  // but its own plane, so several threads may call it at once.
  const auto number_plane = [](index_t plane, float* values, index_t count) {
    std::transform(values, values + count, values,
                   [=](float x) { return x + static_cast<float>(plane); });
  };
  const ops::delegator::PlaneEpilogue epilogue = number_plane;
  for (const auto& [key, kernel, strides, dilations] : kCases) {
    for (const auto& [size, padding] : sizes_and_paddings) {
      SCOPED_TRACE(MakeString(key.ToString(), " at ", size.height, "x", size.width));
      const bool depthwise = key.name == "DepthwiseConv2d";
      // Solves the output size at stride 1 for the input, with padding as the total of both sides.
      // A 3x3 kernel, output height 19 and padding 2 give 19 + 2 - 2 = 19 rows; a 1x1 kernel gives
      // 17. Each padding is smaller than its size, so at least one row and column remain.
      const TestTensor input =
          RandomFloats({2, 3, size.height + (kernel.height - 1) * dilations.height - padding.height,
                        size.width + (kernel.width - 1) * dilations.width - padding.width});
      // For a depthwise convolution the first dimension is a multiplier: 2 over 3 input channels
      // makes six output channels. The seed differs from the input's default so that the two are
      // not filled alike.
      const TestTensor filter =
          RandomFloats({depthwise ? 2 : 7, 3, kernel.height, kernel.width}, 2);
      const auto plain = depthwise ? PlainDepthwiseConvolution : PlainConvolution;
      const TestTensor expected = plain(input, filter, {strides, dilations, padding});
      // Winograd goes through transformed values, which adds rounding errors, so it is allowed ten
      // times the difference.
      const double tolerance = key.tag == "K3x3Winograd" ? 1e-4 : 1e-5;
      const auto conv = Kernel<Conv2d>(key, Conv2dParam({strides, dilations, ops::VALID, padding}));

      Tensor* output = rig_.NewOutput();
      ASSERT_EQ(
          conv->Compute(rig_.context(), rig_.NewTensor(input), rig_.NewTensor(filter), output),
          VEXA_SUCCESS);
      EXPECT_TRUE(Near(ValueOf(*output), expected, tolerance));
      Tensor* ended = rig_.NewOutput();
      ASSERT_EQ(conv->Compute(rig_.context(), rig_.NewTensor(input), rig_.NewTensor(filter), ended,
                              &epilogue),
                VEXA_SUCCESS);
      EXPECT_TRUE(Near(ValueOf(*ended), EndedPlanes(expected), tolerance));
    }
  }
}

TEST_P(Convolution, WinogradKeepsAWeightsTransformOnlyWhileItIsRight) {
  const auto winograd = Kernel<Conv2d>({"Conv2d", NEON, "K3x3Winograd"}, Conv2dParam({}));
  const TestTensor first = RandomFloats({9, 10, 3, 3}, 2), second = RandomFloats({9, 10, 3, 3}, 3);
  // "given" is the filter handed to the kernel and "used" the one that the result should match;
  // they differ where a kept transform is expected. "side" is the input width, which changes the
  // tile size.
  const auto convolves_with = [&](const TestTensor& used, const TestTensor& given, bool is_weight,
                                  index_t side) {
    const TestTensor input = RandomFloats({1, 10, 17, side});
    Tensor* filter = rig_.NewTensor(given);
    filter->SetIsWeight(is_weight);
    Tensor* output = rig_.NewOutput();
    EXPECT_TRUE(winograd->Compute(rig_.context(), rig_.NewTensor(input), filter, output).ok());
    return Near(ValueOf(*output), PlainConvolution(input, used, {.padding = {2, 2}}), 2e-4);
  };
  EXPECT_TRUE(convolves_with(first, first, true, 17));
  // The kernel is handed the second filter but still works with the first. So the content of a
  // tensor marked as a weight must not change during the life of a kernel.
  EXPECT_TRUE(convolves_with(first, second, true, 20)) << "a weight is transformed once";
  EXPECT_TRUE(convolves_with(second, second, true, 16)) << "and again for the other tile size";
  // The tile size is that of the run before, so only the missing weight mark can cause the new
  // transform.
  EXPECT_TRUE(convolves_with(first, first, false, 16)) << "any other filter in every run";
}

TEST_P(Convolution, A1x1KernelPacksAWeightOnceAndAnyOtherFilterInEveryRun) {
  const TestTensor first = RandomFloats({9, 10, 1, 1}, 2), second = RandomFloats({9, 10, 1, 1}, 3);
  for (const bool is_weight : {true, false}) {
    // Made anew for each kind, because the packed filter is kept in the kernel and would carry
    // over.
    const auto conv = Kernel<Conv2d>({"Conv2d", NEON, "K1x1"}, Conv2dParam({}));
    for (const TestTensor* given : {&first, &second}) {
      const TestTensor input = RandomFloats({2, 10, 13, 17});
      Tensor* filter = rig_.NewTensor(*given);
      filter->SetIsWeight(is_weight);
      Tensor* output = rig_.NewOutput();
      ASSERT_TRUE(conv->Compute(rig_.context(), rig_.NewTensor(input), filter, output).ok());
      // A weight was packed in the first run, so the second filter goes unnoticed; without the
      // mark each run uses what it is given.
      const TestTensor& used = is_weight ? first : *given;
      EXPECT_TRUE(Near(ValueOf(*output), PlainConvolution(input, used, {}), 1e-5)) << is_weight;
    }
  }
}

TEST_P(Convolution, AKernelRefusesAFilterOfAnotherSize) {
  for (const Case& test : kCases) {
    // The general kernels take any size and have nothing to refuse.
    if (test.key.tag == DelegatorInfo::kGeneral) continue;
    const auto kernel = Kernel<Conv2d>(test.key, Conv2dParam({test.strides}));
    // No tagged kernel is 2x1. The 16x16 input has room even for a filter of 15 and the strides
    // are the right ones, so the filter's size is the one thing wrong.
    EXPECT_THROW(static_cast<void>(
                     kernel->Compute(rig_.context(), rig_.NewTensor(Counting({1, 1, 16, 16})),
                                     rig_.NewTensor(Counting({1, 1, 2, 1})), rig_.NewOutput())),
                 StatusError)
        << test.key.ToString();
  }
}

// The shapes are worked out for the window that the kernel is given, so one that it is not made for
// would read beyond its input.
TEST_P(Convolution, AKernelRefusesAWindowOfAnotherStrideOrDilation) {
  for (const Case& test : kCases) {
    if (test.key.tag == DelegatorInfo::kGeneral) continue;
    // One more than the kernel's own strides, so a kernel for stride 1 gets 2 and one for stride 2
    // gets 3.
    const HeightWidth larger = {test.strides.height + 1, test.strides.width + 1};
    for (const ops::WindowArgs window : {ops::WindowArgs{.strides = larger},
                                         ops::WindowArgs{.strides = {1, 1}, .dilations = {1, 2}}}) {
      if (window.strides == test.strides && !window.is_dilated()) continue;
      const auto kernel = Kernel<Conv2d>(test.key, Conv2dParam(window));
      const Shape filter = {1, 1, test.kernel.height, test.kernel.width};
      // The filter has the right size here, and 32 columns hold even 15 taps at dilation 2, which
      // span 29. The refusal must therefore come from the window and not from a lack of input.
      EXPECT_THROW(static_cast<void>(
                       kernel->Compute(rig_.context(), rig_.NewTensor(Counting({1, 1, 32, 32})),
                                       rig_.NewTensor(Counting(filter)), rig_.NewOutput())),
                   StatusError)
          << test.key.ToString() << " at strides " << window.strides.height;
    }
  }
}

TEST(ConvolutionTag, NamesTheKernelForTheFilterAndTheWindow) {
  // Filters are given as output channels, input channels, height and width. Winograd needs eight
  // of both channel counts, so a 7 on either side falls back to K3x3S1. Unequal strides and
  // dilation have no specialised kernel and lead to the general one.
  const std::tuple<Shape, ops::WindowArgs, const char*> cases[] = {
      {{16, 3, 1, 1}, {}, "K1x1"},
      {{8, 8, 3, 3}, {}, "K3x3Winograd"},
      {{7, 8, 3, 3}, {}, "K3x3S1"},
      {{8, 7, 3, 3}, {}, "K3x3S1"},
      {{8, 8, 3, 3}, {.strides = {2, 2}}, "K3x3S2"},
      {{8, 8, 15, 1}, {}, "K15x1S1"},
      {{8, 8, 7, 7}, {.strides = {2, 1}}, "general"},
      {{8, 8, 3, 3}, {.dilations = {1, 2}}, "general"}};
  for (const auto& [filter, window, tag] : cases) {
    EXPECT_EQ(ops::delegator::Conv2dTag(filter, window), tag);
  }
}

}  // namespace
}  // namespace vexa::test

/*
 * Computes the output sizes and paddings of convolution, pooling and deconvolution windows, for
 * either image layout. Each rule is written for one axis, and PerAxis applies it to heights and
 * widths alike. CalcWindowGeometry uses explicit paddings if there are any and otherwise derives
 * them from the padding type. CalcDeconvShapeAndPadding works from the uncropped output and
 * compares it with the size wanted. Paddings here are totals over both sides of an axis.
 */
#include "vexa/ops/common/conv_pool_2d_util.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "vexa/utils/check.h"

namespace vexa::ops {
namespace {

// Applies a rule for one axis to the heights and to the widths.
template <typename Rule, typename... Pairs>
HeightWidth PerAxis(const Rule& rule, const Pairs&... pairs) {
  // The rule gets one argument from each pair, in the order in which the pairs are passed.
  return {rule(pairs.height...), rule(pairs.width...)};
}

void RequireStrides(HeightWidth strides) {
  VEXA_REQUIRE(strides.height > 0 && strides.width > 0, "Invalid strides, must > 0");
}

void RequireSteps(HeightWidth dilations, HeightWidth strides) {
  VEXA_REQUIRE(dilations.height > 0 && dilations.width > 0, "Invalid dilations, must > 0");
  RequireStrides(strides);
  // The limit holds for each axis by itself: dilations {2, 1} with strides {1, 2} pass.
  VEXA_REQUIRE((dilations.height == 1 || strides.height == 1) &&
                   (dilations.width == 1 || strides.width == 1),
               "If dilations > 1, strides should be 1");
}

void RequirePadding(HeightWidth padding) {
  VEXA_REQUIRE(padding.height >= 0 && padding.width >= 0, "Invalid paddings, must >= 0");
}

// The output size that a TENSORFLOW model asks for, if a convolution of it gives the input's size.
HeightWidth RequestedOutputSize(const Shape& requested_shape, HeightWidth in, HeightWidth kernel,
                                const DeconvArgs& args) {
  VEXA_REQUIRE(requested_shape.size() == 4, "deconv output shape shoud be 4-dims");
  VEXA_REQUIRE(args.padding_type == SAME || args.padding_type == VALID,
               "Unsupported padding type: ", args.padding_type);
  const HeightWidth out = ImageSize(requested_shape, DataFormat::NHWC);
  const auto convolved = [&](index_t size, index_t taps, index_t stride) {
    // For size 7, 3 taps and stride 2, SAME gives (7 - 1 + 2) / 2 = 4 and VALID gives (7 - 3 + 2)
    // / 2 = 3. Size 8 also gives 4 under SAME, so the input's size alone does not determine the
    // output's.
    return (size - (args.padding_type == SAME ? 1 : taps) + stride) / stride;
  };
  const HeightWidth expected = PerAxis(convolved, out, kernel, args.strides);
  VEXA_REQUIRE(expected.height == in.height, expected.height, "!=", in.height);
  VEXA_REQUIRE(expected.width == in.width, expected.width, "!=", in.width);
  return out;
}

}  // namespace

HeightWidth ToHeightWidth(const std::vector<int>& list, std::string_view name) {
  // Entries after the second are ignored.
  VEXA_REQUIRE(list.size() >= 2, name, " needs a height and a width, but is ", list);
  return {list[0], list[1]};
}

std::optional<HeightWidth> ToPaddings(const std::vector<int>& list) {
  // No list means that the padding type decides, which differs from an explicit padding of zero.
  if (list.empty()) return std::nullopt;
  return ToHeightWidth(list, "padding_values");
}

HeightWidth ImageSize(const Shape& shape, DataFormat format) {
  VEXA_REQUIRE(shape.size() == 4, "input must be 4-dimensional.", shape.size());
  if (format == DataFormat::NCHW) return {shape[2], shape[3]};
  VEXA_REQUIRE(format == DataFormat::NHWC, "An image has no height and width in data format ",
               static_cast<int>(format));
  return {shape[1], shape[2]};
}

index_t ChannelCount(const Shape& shape, DataFormat format) {
  VEXA_REQUIRE(shape.size() == 4, "input must be 4-dimensional.", shape.size());
  return shape[format == DataFormat::NCHW ? 1 : 3];
}

HeightWidth KernelSize(const Shape& filter_shape) {
  // Filters keep their height and width on the last two axes, whatever the image layout.
  VEXA_REQUIRE(filter_shape.size() == 4 && filter_shape[2] > 0 && filter_shape[3] > 0,
               "Invalid filter shape: ", filter_shape);
  return {filter_shape[2], filter_shape[3]};
}

Shape MakeImageShape(index_t batch, index_t channels, HeightWidth size, DataFormat format) {
  if (format == DataFormat::NCHW) return {batch, channels, size.height, size.width};
  return {batch, size.height, size.width, channels};
}

WindowGeometry CalcPaddingAndOutputSize(const Shape& input_shape, DataFormat format,
                                        const Shape& filter_shape, HeightWidth dilations,
                                        HeightWidth strides, Padding padding_type) {
  RequireSteps(dilations, strides);
  const HeightWidth in = ImageSize(input_shape, format);
  const HeightWidth extents = PerAxis(WindowExtent, KernelSize(filter_shape), dilations);
  // For size 7, extent 3 and stride 2, VALID gives 3 positions, SAME 4 and FULL 5.
  const auto positions = [&](index_t size, index_t extent, index_t stride) {
    switch (padding_type) {
      case VALID:
        return (size - extent) / stride + 1;
      case SAME:
        return (size - 1) / stride + 1;
      case FULL:
        return (size + extent - 2) / stride + 1;
    }
    // Reached for a padding type that is none of the cases, so the lambda does not end without a
    // value.
    VEXA_REFUSE("Unsupported padding type: ", padding_type);
  };
  const auto overhang = [](index_t size, index_t count, index_t extent, index_t stride) {
    // The total padding that lets the last window fit. In the example above SAME needs 3 * 2 + 3 -
    // 7 = 2. VALID at size 8 gives 2 * 2 + 3 - 8 = -1, a pixel that no window reaches, and is held
    // at 0.
    return std::max<index_t>(0, (count - 1) * stride + extent - size);
  };
  const HeightWidth out = PerAxis(positions, in, extents, strides);
  return {MakeImageShape(input_shape[0], filter_shape[0], out, format),
          PerAxis(overhang, in, out, extents, strides)};
}

Shape CalcOutputSize(const Shape& input_shape, DataFormat format, const Shape& filter_shape,
                     HeightWidth padding, HeightWidth dilations, HeightWidth strides,
                     RoundType round_type) {
  RequireSteps(dilations, strides);
  RequirePadding(padding);
  const HeightWidth in = ImageSize(input_shape, format);
  const HeightWidth extents = PerAxis(WindowExtent, KernelSize(filter_shape), dilations);
  const auto positions = [&](index_t size, index_t pad, index_t extent, index_t stride) {
    // Integer division would drop the fraction before the rounding type could act. Size 8 without
    // padding, extent 3 and stride 2 give 2.5 steps, hence 3 positions under FLOOR and 4
    // otherwise.
    const double steps = static_cast<double>(size + pad - extent) / static_cast<double>(stride);
    return static_cast<index_t>(round_type == FLOOR ? std::floor(steps) : std::ceil(steps)) + 1;
  };
  return MakeImageShape(input_shape[0], filter_shape[0],
                        PerAxis(positions, in, padding, extents, strides), format);
}

WindowGeometry CalcWindowGeometry(const Shape& input_shape, DataFormat format,
                                  const Shape& filter_shape, const WindowArgs& window,
                                  RoundType round_type) {
  // round_type has no effect on this path.
  if (!window.paddings) {
    return CalcPaddingAndOutputSize(input_shape, format, filter_shape, window.dilations,
                                    window.strides, window.padding_type);
  }
  return {CalcOutputSize(input_shape, format, filter_shape, *window.paddings, window.dilations,
                         window.strides, round_type),
          *window.paddings};
}

DeconvGeometry CalcDeconvShapeAndPadding(const Shape& input_shape, DataFormat format,
                                         const Shape& filter_shape, const DeconvArgs& args,
                                         const Shape& requested_shape) {
  RequireStrides(args.strides);
  const HeightWidth in = ImageSize(input_shape, format);
  const HeightWidth kernel = KernelSize(filter_shape);
  VEXA_REQUIRE(args.group > 0 && ChannelCount(input_shape, format) % args.group == 0,
               "invalid input/output channel and group.");
  const index_t batch = input_shape[0];
  // The filter's first axis counts the output channels of one group.
  const index_t channels = filter_shape[0] * args.group;
  const auto spread = [](index_t size, index_t stride, index_t taps) {
    // The size before cropping: 4 inputs at stride 2 with 3 taps cover 3 * 2 + 3 = 9.
    return (size - 1) * stride + taps;
  };
  const HeightWidth full = PerAxis(spread, in, args.strides, kernel);

  HeightWidth out;
  if (args.framework == TENSORFLOW) {
    out = RequestedOutputSize(requested_shape, in, kernel, args);
    // The requested shape is NHWC whatever the format, so its channels are at index 3.
    VEXA_REQUIRE(requested_shape[0] == batch && requested_shape[3] == channels, "the output shape ",
                 requested_shape, " does not suit the input and the filter");
  } else {
    RequirePadding(args.paddings);
    // The explicit paddings shrink the output: 9 with a padding of 2 leaves 7.
    out = PerAxis(std::minus(), full, args.paddings);
  }

  // Negative if a model requests more than the full size. Input 4, stride 2 and 1 tap cover 7, yet
  // SAME accepts 8, so the excess is -1; out_pad then becomes 0 and in_pad 1.
  const HeightWidth excess = PerAxis(std::minus(), full, out);
  const auto cropped = [](index_t extra) { return std::max<index_t>(0, extra); };
  const auto input_padding = [](index_t taps, index_t extra) {
    // The padding for running the deconvolution as a convolution over the spread-out input: taps -
    // 1 on each side, less what is cropped. With 3 taps and an excess of 2 it is 4 - 2 = 2.
    return std::max<index_t>(0, 2 * (taps - 1) - extra);
  };
  return {.output_shape = MakeImageShape(batch, channels, out, format),
          .padded_output_shape = MakeImageShape(batch, channels, full, format),
          .out_pad = PerAxis(cropped, excess),
          .in_pad = PerAxis(input_padding, kernel, excess)};
}

}  // namespace vexa::ops

// The shape arithmetic of sliding windows: convolutions, pooling and transposed convolutions.
//
// Inputs are NCHW or NHWC, and filters OIHW. A padding is the total of one axis: half of it lies
// before the data, and the odd row or column after it.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "vexa/core/enums.h"
#include "vexa/utils/math.h"

namespace vexa::ops {

enum Padding : int32_t {
  VALID = 0,  // no padding
  SAME = 1,   // the output is the input divided by the stride, rounded up
  FULL = 2,   // every position at which the window touches the input
};

// Every code but FLOOR rounds up.
enum RoundType : int32_t { FLOOR = 0, CEIL = 1 };

struct HeightWidth {
  index_t height = 0;
  index_t width = 0;

  index_t area() const { return height * width; }
  bool operator==(const HeightWidth&) const = default;
};

// The first two entries of the argument `name`. Refuses a shorter list.
HeightWidth ToHeightWidth(const std::vector<int>& list, std::string_view name);
// The same for "padding_values", which may be absent.
std::optional<HeightWidth> ToPaddings(const std::vector<int>& list);

// These refuse a shape that is not 4-D.
HeightWidth ImageSize(const Shape& shape, DataFormat format);
index_t ChannelCount(const Shape& shape, DataFormat format);
HeightWidth KernelSize(const Shape& filter_shape);

Shape MakeImageShape(index_t batch, index_t channels, HeightWidth size, DataFormat format);

// The input samples that a dilated kernel spans.
constexpr index_t WindowExtent(index_t kernel, index_t dilation) {
  return (kernel - 1) * dilation + 1;
}

// How a window moves over its input.
struct WindowArgs {
  HeightWidth strides = {1, 1};
  HeightWidth dilations = {1, 1};
  Padding padding_type = SAME;
  std::optional<HeightWidth> paddings = {};  // replaces the padding type

  bool is_dilated() const { return dilations != HeightWidth{1, 1}; }
};

struct WindowGeometry {
  Shape output_shape;  // in the input's format, with the filter's dimension 0 as its channels
  HeightWidth padding;
};

// The output and the padding that a padding type calls for.
WindowGeometry CalcPaddingAndOutputSize(const Shape& input_shape, DataFormat format,
                                        const Shape& filter_shape, HeightWidth dilations,
                                        HeightWidth strides, Padding padding_type);

// The output under an explicit padding.
Shape CalcOutputSize(const Shape& input_shape, DataFormat format, const Shape& filter_shape,
                     HeightWidth padding, HeightWidth dilations, HeightWidth strides,
                     RoundType round_type);

// Whichever of the two the arguments ask for.
WindowGeometry CalcWindowGeometry(const Shape& input_shape, DataFormat format,
                                  const Shape& filter_shape, const WindowArgs& window,
                                  RoundType round_type = FLOOR);

// How a transposed convolution spreads its input.
struct DeconvArgs {
  HeightWidth strides = {1, 1};
  // A TENSORFLOW model asks for an output shape, which must suit the input and the padding type.
  // Any other gives the paddings to crop.
  FrameworkType framework = CAFFE;
  Padding padding_type = SAME;
  HeightWidth paddings = {};
  index_t group = 1;
};

struct DeconvGeometry {
  Shape output_shape;
  Shape padded_output_shape;  // all that the kernel touches: (input - 1) * stride + kernel
  HeightWidth out_pad;        // what is cropped from that
  // The padding of the stride-expanded input under which a plain convolution gives the output.
  HeightWidth in_pad;
};

// `requested_shape` is NHWC whatever the format, and only read for TENSORFLOW. The filter's
// dimension 0 counts the output channels of one group.
DeconvGeometry CalcDeconvShapeAndPadding(const Shape& input_shape, DataFormat format,
                                         const Shape& filter_shape, const DeconvArgs& args,
                                         const Shape& requested_shape = {});

}  // namespace vexa::ops

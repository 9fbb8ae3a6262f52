/*
 * Works out output shapes from extents and arguments alone, without touching a tensor's data, and
 * refuses requests that do not fit. The reshapes compare element counts as a whole, while the crop
 * is checked axis by axis. The patch geometry reuses the window calculation of convolutions by
 * describing the patches as the output of a filter.
 */
#include "vexa/ops/common/output_shapes.h"

#include <optional>

namespace vexa::ops {

Shape ReshapedShape(const Tensor& input, const Shape& requested) {
  VEXA_REQUIRE(!requested.empty());
  Shape shape = requested;
  std::optional<size_t> unknown;
  for (size_t i = 0; i < shape.size(); ++i) {
    if (shape[i] == -1) {
      VEXA_REQUIRE(!unknown, "Only one input size may be -1");
      unknown = i;
      // The 1 keeps the open entry out of the product below and lets it pass the sign check.
      shape[i] = 1;
    } else if (shape[i] == 0) {
      VEXA_REQUIRE(i < input.shape().size(), "dims:0 out of input dims' range.");
      shape[i] = input.dim(i);
    }
    VEXA_REQUIRE(shape[i] >= 0, "Shape must be non-negative: ", shape[i]);
  }
  if (unknown) {
    const index_t product = ElementCount(shape);
    VEXA_REQUIRE(product != 0, "Cannot infer shape if there is zero shape size.");
    // With 24 elements, {2, -1, 4} has the product 8 and the open entry becomes 3. The division
    // rounds down, so 25 elements would give 3 as well; the count check below refuses that.
    shape[*unknown] = input.size() / product;
  }
  VEXA_REQUIRE(ElementCount(shape) == input.size(), "Input size not match reshaped tensor size");
  return shape;
}

Shape NonlocalShape(const Tensor& input, const Tensor& reference) {
  const Shape shape = {input.dim(0), input.dim(1), reference.dim(2), reference.dim(3)};
  VEXA_REQUIRE(ElementCount(shape) <= input.size(), "Input size not match reshaped tensor size");
  return shape;
}

Shape CroppedShape(const Tensor& input, const Tensor& reference, const Shape& offsets) {
  VEXA_REQUIRE(input.dim_size() == 4 && reference.dim_size() == 4 && offsets.size() == 4,
               "Crop takes inputs of four axes, and an offset for each.");
  Shape shape = input.shape();
  for (size_t i = 0; i < shape.size(); ++i) {
    // A negative offset keeps the whole axis, whatever the reference's extent there.
    if (offsets[i] < 0) continue;
    // An extent of 10 with offset 3 leaves 7, so a reference of 7 passes and one of 8 is refused.
    VEXA_REQUIRE(input.dim(i) - offsets[i] >= reference.dim(i), "the crop for dimension ", i,
                 " is out of bound with size ", reference.dim(i), " and offset ", offsets[i]);
    shape[i] = reference.dim(i);
  }
  return shape;
}

WindowGeometry ExtractImagePatchesOpBase::Geometry(const Tensor& input, DataFormat format) const {
  const index_t channels = ChannelCount(input.shape(), format);
  // Each output position holds a whole patch: 3 channels and a 2x2 kernel give 12 output channels.
  const index_t patch_size = ElementCount(Shape{channels, kernel_size_.height, kernel_size_.width});
  return CalcWindowGeometry(input.shape(), format,
                            {patch_size, channels, kernel_size_.height, kernel_size_.width},
                            window_);
}

}  // namespace vexa::ops

/*
 * Turns the arguments of a resize, or its size tensor, into an output size and a sampling scale.
 * OutputImageSize tries its sources in a fixed order and checks the result once at the end,
 * whichever source gave it. The last source is the virtual SizeFromInput, through which the
 * nearest variant adds a stricter check of the tensor's rank.
 */
#include "vexa/ops/common/resize_args.h"

#include "platform/arm_arithmetic.h"

namespace vexa::ops {
namespace {

NearestMode ToNearestMode(const std::string& name) {
  if (name == "floor") return NearestMode::FLOOR;
  VEXA_REQUIRE(name == "round_prefer_floor", "Unsupported nearest mode:", name);
  return NearestMode::ROUND_PREFER_FLOOR;
}

}  // namespace

HeightWidth ReadSizeTensor(const Tensor& size) {
  VEXA_REQUIRE(size.size() >= 2, "size must hold a height and a width.");
  // The guard has to live until both values are copied into the result.
  const Tensor::MappingGuard mapping(&size);  // a GPU graph's constants are on the device
  const int32_t* values = size.data<int32_t>();
  return {values[0], values[1]};
}

float ResizeScale(index_t in_size, index_t out_size, bool align_corners) {
  // Aligned corners count the steps between samples, not the samples: 5 inputs and 9 outputs give
  // 4 / 8 = 0.5, so output 8 lands on input 4, the last one. A single output has no steps, and
  // subtracting 1 would divide by zero.
  const index_t ends = align_corners && out_size > 1 ? 1 : 0;
  return static_cast<float>(in_size - ends) / static_cast<float>(out_size - ends);
}

ResizeOpBase::ResizeOpBase(OpConstructContext* context)
    : Operation(context),
      align_corners_(GetOptionalArg("align_corners", false)),
      coordinate_transformation_mode_(
          GetOptionalArg("coordinate_transformation_mode", CoordinateMode::ASYMMETRIC)),
      size_(GetRepeatedArgs<index_t>("size")),
      height_scale_(GetOptionalArg("height_scale", 0.0f)),
      width_scale_(GetOptionalArg("width_scale", 0.0f)) {}

HeightWidth ResizeOpBase::OutputImageSize(HeightWidth input_size) const {
  HeightWidth out;
  // The height scale alone selects this branch, so the two scales have to be given as a pair.
  if (height_scale_ > 0) {
    out = {platform::arm_cast<index_t>(height_scale_ * input_size.height),
           platform::arm_cast<index_t>(width_scale_ * input_size.width)};
  } else if (size_.size() == 2 && size_[0] > 0) {
    // Only the height was tested: {0, 0} goes on to the input tensor, while {5, 0} is taken here
    // and refused below.
    out = {size_[0], size_[1]};
  } else {
    out = SizeFromInput();
  }
  VEXA_REQUIRE(out.height > 0 && out.width > 0, "Invalid height and width: ", out.height, ", ",
               out.width);
  return out;
}

HeightWidth ResizeOpBase::SizeFromInput() const {
  VEXA_REQUIRE(InputSize() >= 2);
  return ReadSizeTensor(*Input(1));
}

ResizeNearestOpBase::ResizeNearestOpBase(OpConstructContext* context)
    : ResizeOpBase(context),
      nearest_mode_(ToNearestMode(GetOptionalArg<std::string>("nearest_mode", "floor"))) {}

HeightWidth ResizeNearestOpBase::SizeFromInput() const {
  const Tensor* size = Input(1);
  VEXA_REQUIRE(size->dim_size() == 1, "size must be 1-dimensional.", size->dim_size());
  return ReadSizeTensor(*size);
}

}  // namespace vexa::ops

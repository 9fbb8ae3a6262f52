#include "vexa/runtimes/opencl/core/opencl_util.h"

#include <CL/cl.h>

#include "vexa/utils/check.h"

namespace vexa {
namespace {

Shape InOutChannelImageShape(const Shape& shape) {
  if (shape.size() < 2) return {RoundUpDiv4(ElementCount(shape)), 1};
  VEXA_REQUIRE(shape.size() == 2 || shape.size() == 4,
               "An activation image is made of 1, 2 or 4 axes, not ", shape.size());
  const Nhwc extents(shape);
  return {extents.channel_blocks() * extents.width, extents.batch * extents.height};
}

index_t ArgumentLength(const Shape& shape) {
  VEXA_REQUIRE(!shape.empty(), "The shape should be 1D.");
  for (size_t i = 1; i < shape.size(); ++i) {
    VEXA_REQUIRE(shape[i] == 1, "The value of shape[1:] should be 1.");
  }
  return shape[0];
}

}  // namespace

Shape PadShapeTo4D(const Shape& shape, BufferContentType type) {
  if (shape.size() == 4) return shape;
  if (type == IN_OUT_CHANNEL) {
    if (shape.size() != 2) VEXA_REFUSE("GPU only support 2D or 4D input and output");
    return {shape[0], 1, 1, shape[1]};
  }
  if (type == IN_OUT_HEIGHT || type == IN_OUT_WIDTH) {
    if (shape.size() != 3) {
      VEXA_REFUSE("GPU only support 3D or 4D for IN_OUT_WIDTH and IN_OUT_HEIGHT");
    }
    return {shape[0], shape[1], shape[2], 1};
  }
  return shape;
}

Nhwc::Nhwc(const Shape& shape) {
  const Shape extents = PadShapeTo4D(shape, IN_OUT_CHANNEL);
  batch = extents[0];
  height = extents[1];
  width = extents[2];
  channels = extents[3];
}

namespace OpenclUtil {

Shape CalcImage2DShape(const Shape& shape, BufferContentType type, uint32_t wino_blk_size) {
  if (type == IN_OUT_CHANNEL) return InOutChannelImageShape(shape);
  if (type == ARGUMENT) return {RoundUpDiv4(ArgumentLength(shape)), 1};

  const Shape s = type == IN_OUT_HEIGHT ? PadShapeTo4D(shape, type) : shape;
  VEXA_REQUIRE(s.size() == 4, "for the content type ", type);
  const index_t tile = index_t{wino_blk_size} + 2;
  switch (type) {
    case CONV2D_FILTER:
      return {s[1], s[2] * s[3] * RoundUpDiv4(s[0])};
    case IN_OUT_HEIGHT:
      return {s[2] * s[3], RoundUpDiv4(s[1]) * s[0]};
    case IN_OUT_WIDTH:
      return {RoundUpDiv4(s[2]) * s[3], s[0] * s[1]};
    case WINOGRAD_FILTER:
      return {RoundUpDiv4(s[1]), tile * tile * s[0]};
    case DW_CONV2D_FILTER:
      return {s[0] * s[2] * s[3], RoundUpDiv4(s[1])};
    case WEIGHT_HEIGHT:
      return {s[1] * s[2] * s[3], RoundUpDiv4(s[0])};
    case WEIGHT_WIDTH:
      return {RoundUpDiv4(s[1]) * s[2] * s[3], s[0]};
    default:
      VEXA_REFUSE("Unknown buffer content type: ", static_cast<int>(type));
  }
}

Shape CalcBufferShape(const Shape& shape, BufferContentType type) {
  if (type == ARGUMENT) return {RoundUp(ArgumentLength(shape), 4)};
  if (type != CONV2D_FILTER && type != DW_CONV2D_FILTER) return shape;
  VEXA_REQUIRE(shape.size() == 4, "for the content type ", type);
  if (type == DW_CONV2D_FILTER) return {shape[0], RoundUpDiv4(shape[1]), shape[2], shape[3], 4};
  return {shape[2], shape[3], RoundUpDiv4(shape[0]), RoundUp(shape[1], 4), 4};
}

uint32_t ImageChannelTypeOf(DataType dt) {
  switch (dt) {
    case DT_FLOAT:
      return CL_FLOAT;
    case DT_UINT8:
      return CL_UNSIGNED_INT32;
    case DT_HALF:
      return CL_HALF_FLOAT;
    case DT_INT32:
      return CL_SIGNED_INT32;
    default:
      VEXA_REFUSE("Image doesn't support the data type: ", dt);
  }
}

}  // namespace OpenclUtil
}  // namespace vexa

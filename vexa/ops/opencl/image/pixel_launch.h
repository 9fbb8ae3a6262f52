#pragma once

#include "vexa/runtimes/opencl/core/opencl_kernel.h"

namespace vexa::ops::opencl::image {

// The tuning key of a kernel on a tensor, such as "crop_opencl_kernel_1_6_6_8".
inline std::string ShapeKey(std::string_view name, const Nhwc& shape) {
  return Concat(name, shape.batch, shape.height, shape.width, shape.channels);
}

// A tuned launch with one work item for each pixel of the tensor's image.
inline Launch PixelLaunch(std::string_view name, const Nhwc& shape) {
  return {.gws = shape.pixel_grid(), .tuning_key = ShapeKey(name, shape)};
}

}  // namespace vexa::ops::opencl::image

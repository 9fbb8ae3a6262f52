#pragma once

#include "vexa/runtimes/opencl/core/opencl_kernel.h"

namespace vexa::ops::opencl::image {

// A tuned launch with one work item for each pixel of the tensor's image.
inline Launch PixelLaunch(std::string_view name, const Nhwc& shape) {
  return {.gws = shape.pixel_grid(), .tuning_key = ShapeKey(name, shape)};
}

}  // namespace vexa::ops::opencl::image

/*
 * Views 4-D float tensors and scratch memory as consecutive images, and moves images into and out
 * of a larger frame. A view holds a pointer and extents but owns nothing, so it must not outlive
 * the memory behind it.
 */
#include "vexa/ops/common/planes.h"

#include <algorithm>
#include <array>

namespace vexa::ops {

Planes<const float> PlanesOf(const Tensor& tensor) {
  const auto [height, width] = ImageSize(tensor.shape(), DataFormat::NCHW);
  return {tensor.data<float>(), tensor.dim(0), tensor.dim(1), height, width};
}

Planes<float> MutablePlanesOf(Tensor& tensor) {
  const auto [height, width] = ImageSize(tensor.shape(), DataFormat::NCHW);
  return {tensor.mutable_data<float>(), tensor.dim(0), tensor.dim(1), height, width};
}

Planes<float> ScratchPlanes(OpContext* context, index_t batch, index_t channels, HeightWidth size) {
  const index_t count = ElementCount(std::array{batch, channels, size.height, size.width});
  return {context->Scratch<float>(count).data(), batch, channels, size.height, size.width};
}

// Each plane is written once, front to back, with `written` marking the end of what is done. A 2x2
// image at corner (1, 1) of a 4x4 plane takes 5 zeros, 2 values, 2 zeros, 2 values and 5 zeros.
// The corner plus the source's size must stay within the destination.
void PadInput(Planes<const float> source, HeightWidth corner, Planes<float> destination) {
  for (index_t p = 0; p < source.plane_count(); ++p) {
    float* written = destination.plane(p);
    for (index_t y = 0; y < source.height; ++y) {
      float* row = destination.plane(p) + (corner.height + y) * destination.width + corner.width;
      std::fill(written, row, 0.0f);
      written = std::copy_n(source.plane(p) + y * source.width, source.width, row);
    }
    // The start of the next plane is the end of this one, also after the last plane, where it is
    // only compared against.
    std::fill(written, destination.plane(p + 1), 0.0f);
  }
}

void UnpadOutput(Planes<const float> source, HeightWidth corner, Planes<float> destination) {
  if (source.data == destination.data) return;
  for (index_t p = 0; p < destination.plane_count(); ++p) {
    for (index_t y = 0; y < destination.height; ++y) {
      std::copy_n(source.plane(p) + (corner.height + y) * source.width + corner.width,
                  destination.width, destination.plane(p) + y * destination.width);
    }
  }
}

}  // namespace vexa::ops

#pragma once

#include "vexa/core/ops/op_context.h"
#include "vexa/ops/common/conv_pool_2d_util.h"

namespace vexa::ops {

// A view of a dense 4-D array as batch x channels images. For an OIHW filter the images are its
// kernels, `batch` counts the output channels and `channels` the input channels.
template <typename T>
struct Planes {
  T* data;
  index_t batch, channels, height, width;

  HeightWidth size() const { return {height, width}; }
  index_t image_size() const { return height * width; }
  index_t plane_count() const { return batch * channels; }
  T* plane(index_t index) const { return data + index * image_size(); }
  T* plane(index_t entry, index_t channel) const { return plane(entry * channels + channel); }

  operator Planes<const T>() const { return {data, batch, channels, height, width}; }  // NOLINT
};

// These refuse a tensor that is not 4-D.
Planes<const float> PlanesOf(const Tensor& tensor);
Planes<float> MutablePlanesOf(Tensor& tensor);

// Uninitialised, and valid until the next operator starts.
Planes<float> ScratchPlanes(OpContext* context, index_t batch, index_t channels, HeightWidth size);

// Puts each image at `corner` of its larger counterpart, and zeros around it.
void PadInput(Planes<const float> source, HeightWidth corner, Planes<float> destination);

// Copies out the window at `corner` of each image, unless the two are the same array.
void UnpadOutput(Planes<const float> source, HeightWidth corner, Planes<float> destination);

}  // namespace vexa::ops

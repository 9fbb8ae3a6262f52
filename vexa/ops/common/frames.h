// Speech networks run on chunks of frames. The last two axes of such a tensor count the frames of a
// chunk and the features of a frame, and all others the batch.
#pragma once

#include <algorithm>
#include <string_view>

#include "vexa/ops/common/axes.h"

namespace vexa::ops {

template <typename T>
struct Frames {
  T* data;
  index_t batch, chunk, dim;

  T* frame(index_t entry, index_t index) const { return data + (entry * chunk + index) * dim; }
};

// `op_type` names the operator in the refusal of a rank below 2.
inline Frames<const float> FramesOf(const Tensor& tensor, std::string_view op_type) {
  const index_t rank = tensor.dim_size();
  VEXA_REQUIRE(rank >= 2, op_type, "'s input should have at least 2 dims.");
  const auto [batch, chunk, dim] = SplitAtAxis(tensor.shape(), rank - 2);
  return {tensor.data<float>(), batch, chunk, dim};
}

// Gives `output` the batch axes of `input`, and chunks of another size.
inline Frames<float> ResizeFrames(Tensor* output, const Tensor& input, index_t chunk, index_t dim) {
  Shape output_shape(input.shape().begin(), input.shape().end() - 2);
  const index_t batch = ElementCount(output_shape);
  output_shape.insert(output_shape.end(), {chunk, dim});
  VEXA_THROW_IF_ERROR(output->Resize(output_shape));
  return {output->mutable_data<float>(), batch, chunk, dim};
}

inline void RequireFrameIndexes(const std::vector<index_t>& indexes, index_t chunk) {
  for (const index_t index : indexes) {
    VEXA_REQUIRE(index >= 0 && index < chunk, "index is over range.");
  }
}

}  // namespace vexa::ops

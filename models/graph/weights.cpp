/*
 * Fills a blob at the offsets that the Graph has assigned, so that the tensors described to the
 * engine find their values there.
 */
#include "models/graph/weights.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <stdexcept>

#include "vexa/utils/half.h"

namespace models {

static_assert(std::endian::native == std::endian::little, "weight blobs are little-endian");

// Keeps a pointer to the graph, which must outlive this object. The 64-bit extents are narrowed to
// the 32-bit integers that Constant::bytes counts.
Weights::Weights(const Graph& graph) : graph_(&graph), blob_(graph.blob_size()) {
  for (const Constant& constant : graph.constants()) {
    if (constant.role != Role::kOutputShape) continue;
    const Shape& shape = graph.shape(constant.layer);
    const std::vector<int32_t> values(shape.begin(), shape.end());
    std::memcpy(&blob_[constant.offset], values.data(), constant.bytes());
  }
}

void Weights::SetFilter(int layer, int output, int input, int y, int x, float value) {
  Set(layer, Role::kFilter, {output, input, y, x}, value);
}

void Weights::SetBias(int layer, int channel, float value) {
  Set(layer, Role::kBias, {channel}, value);
}

void Weights::Set(int layer, Role role, const Shape& position, float value) {
  const auto constant = std::ranges::find_if(
      graph_->constants(), [&](const Constant& c) { return c.layer == layer && c.role == role; });
  if (constant == graph_->constants().end()) throw std::out_of_range("the layer has no weights");

  int64_t index = 0;
  for (size_t axis = 0; axis < position.size(); ++axis) {
    // Checked on each axis, because x = 3 in a row of 3 would otherwise land silently on the next
    // row's first weight.
    if (position[axis] < 0 || position[axis] >= constant->dims[axis]) {
      throw std::out_of_range("the layer has no weight there");
    }
    // The last axis varies fastest: {2, 1, 0, 2} in 16 x 8 x 3 x 3 gives 2, 17, 51, then 155,
    // which is byte 310 of the constant.
    index = index * constant->dims[axis] + position[axis];
  }
  const auto stored = static_cast<vexa::half>(value);
  std::memcpy(&blob_[constant->offset + index * sizeof stored], &stored, sizeof stored);
}

}  // namespace models

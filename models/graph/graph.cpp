/*
 * Derives all shapes and blob offsets once, in the constructor, from the table of layers. Shapes
 * come first, layer by layer, because the dimensions of the constants are read from them.
 */
#include "models/graph/graph.h"

#include <functional>
#include <numeric>
#include <utility>

namespace models {
namespace {

int64_t OutputExtent(const Op& op, int64_t input_extent) {
  if (op.type == OpType::kResizeBilinear) return op.size;
  if (op.type == OpType::kDeconv2D) return input_extent * op.stride;
  // Rounds up: 5 with stride 2 gives (5 + 1) / 2 = 3, and stride 1 changes nothing.
  return (input_extent + op.stride - 1) / op.stride;
}

}  // namespace

int64_t ElementCount(const Shape& shape) {
  return std::accumulate(shape.begin(), shape.end(), int64_t{1}, std::multiplies());
}

const char* Layer::constant_name(Role role) const {
  if (role == Role::kOutputShape) return names.output_shape;
  return role == Role::kFilter ? names.filter : names.bias;
}

Graph::Graph(Identity identity, Input input, std::vector<Layer> layers, BlobOrder blob_order)
    : identity_(identity), input_(std::move(input)), layers_(std::move(layers)) {
  int previous = kInput;
  for (Layer& layer : layers_) {
    // Layer 0 gets kInput, layer 5 gets 4. A source must be an earlier layer, since shapes_ holds
    // only those so far.
    if (layer.sources.empty()) layer.sources = {previous};
    shapes_.push_back(InferShape(layer));
    ++previous;
  }
  for (Constant& constant : blob_order(layers_)) {
    if (!layers_[constant.layer].constant_name(constant.role)) continue;
    constant.dims = InferDims(constant);
    // Offsets have no gaps: a 16 x 3 x 3 x 3 filter at 0 takes 864 bytes, so its bias starts at
    // 864.
    constant.offset = blob_size_;
    blob_size_ += constant.bytes();
    constants_.push_back(constant);
  }
}

const char* Graph::tensor_name(int layer) const {
  return layer == kInput ? input_.name : layers_[layer].names.output;
}

// Batch, height and width come from the first source alone, so the sources of a sum or
// concatenation must agree in them; nothing here checks that.
Shape Graph::InferShape(const Layer& layer) const {
  const Op& op = layer.op;
  const Shape& input = shape(layer.sources[0]);
  int64_t channels = op.channels > 0 ? op.channels : input[3];
  if (op.type == OpType::kConcat) {
    channels = 0;
    for (const int source : layer.sources) channels += shape(source)[3];
  }
  return {input[0], OutputExtent(op, input[1]), OutputExtent(op, input[2]), channels};
}

Shape Graph::InferDims(const Constant& constant) const {
  const Layer& layer = layers_[constant.layer];
  const Shape& output = shape(constant.layer);
  if (constant.role == Role::kOutputShape) return {std::ssize(output)};
  if (constant.role == Role::kBias) return {output[3]};
  // A depthwise filter has one output for each input channel, hence 1 x input channels.
  return {layer.op.type == OpType::kDepthwiseConv2d ? 1 : output[3], shape(layer.sources[0])[3],
          layer.op.kernel, layer.op.kernel};
}

}  // namespace models

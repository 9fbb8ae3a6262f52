// A network as a table of layers. Every shape, and every weight's place in the blob, follows from
// it.
#pragma once

#include <cstdint>
#include <vector>

namespace models {

// N, H, W, C for what flows between layers; O, I, H, W for a filter.
using Shape = std::vector<int64_t>;

int64_t ElementCount(const Shape& shape);

enum class OpType {
  kConv2D,
  kDepthwiseConv2d,
  kDeconv2D,
  kSum,
  kAveragePool,
  kResizeBilinear,
  kConcat,
  kSoftmax,
};

enum class Activation { kLinear, kRelu, kRelu6 };

// Kernels, strides, dilations and sizes are the same in both directions. Convolutions pad with
// zeros, so that only the stride changes the size.
struct Op {
  OpType type;
  Activation activation = Activation::kLinear;
  int channels = 0;  // of the output; 0 keeps those of the input
  int kernel = 1;
  int stride = 1;
  int dilation = 1;
  int size = 0;  // of a resize's output
};

constexpr Op Conv(int channels, int kernel, int stride, Activation activation) {
  return {OpType::kConv2D, activation, channels, kernel, stride};
}
inline constexpr Op kSum = {OpType::kSum};

// The constant inputs of a convolution, in the order in which the engine takes them.
enum class Role { kFilter, kOutputShape, kBias };

// Stands for the network's input where a layer's number is expected.
inline constexpr int kInput = -1;

struct Layer {
  struct Names {
    const char* op;
    const char* output;
    const char* filter = nullptr;
    const char* bias = nullptr;
    const char* output_shape = nullptr;  // of a transposed convolution
  };

  Op op;
  Names names;
  std::vector<int> sources = {};  // the layers that it reads; a table leaves out the previous one

  // Null if the layer has no such constant.
  const char* constant_name(Role role) const;
};

// A constant and its place in the weight blob: 32-bit integers for a shape, else half floats.
struct Constant {
  int layer;
  Role role;
  Shape dims = {};
  int64_t offset = 0;  // bytes

  int64_t bytes() const { return ElementCount(dims) * (role == Role::kOutputShape ? 4 : 2); }
};

class Graph {
 public:
  struct Identity {
    const char* name;
    const char* build_time;
  };
  struct Input {
    const char* name;
    Shape shape;
  };
  // Lists layers and roles in the order of the blob. Those that name no constant are skipped.
  using BlobOrder = std::vector<Constant> (*)(const std::vector<Layer>&);

  Graph(Identity identity, Input input, std::vector<Layer> layers, BlobOrder blob_order);

  const Identity& identity() const { return identity_; }
  const std::vector<Layer>& layers() const { return layers_; }
  int last_layer() const { return static_cast<int>(layers_.size()) - 1; }

  // Of a layer's output, or of kInput.
  const char* tensor_name(int layer) const;
  const Shape& shape(int layer) const { return layer == kInput ? input_.shape : shapes_[layer]; }

  // Back to back, by ascending offset.
  const std::vector<Constant>& constants() const { return constants_; }
  int64_t blob_size() const { return blob_size_; }

 private:
  Shape InferShape(const Layer& layer) const;
  Shape InferDims(const Constant& constant) const;

  Identity identity_;
  Input input_;
  std::vector<Layer> layers_;
  std::vector<Shape> shapes_;
  std::vector<Constant> constants_;
  int64_t blob_size_ = 0;
};

}  // namespace models

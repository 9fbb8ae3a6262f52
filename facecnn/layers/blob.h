// The activations of one layer for one input size.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <vector>

#include "facecnn/opencl/device_buffer.h"

namespace facecnn {

// The most elements that an activation may have. Far beyond any real network, and low enough that
// index arithmetic stays within int.
inline constexpr int kMaxElements = 1 << 26;
// The most that the activations of one network for one input size may take together, so that no
// model can exhaust the memory of its host.
inline constexpr int64_t kMaxContextElements = int64_t{2} * kMaxElements;

// The product of the sizes, if each is positive and it does not exceed kMaxElements.
std::optional<int> CheckedCount(std::initializer_list<int64_t> sizes);

struct FixedBlobShape {
  using Dimensions = std::array<int, 4>;

  int n = 0, c = 0, h = 0, w = 0;
  int count = 0;   // n·c·h·w
  int offset = 0;  // where in the layer's buffer this output begins; 0 except after a slice

  int plane() const { return h * w; }
  Dimensions dimensions() const { return {n, c, h, w}; }
  // The products of the dimensions before and after an axis.
  int CountBefore(int axis) const;
  int CountAfter(int axis) const;

  bool operator==(const FixedBlobShape&) const = default;
};

constexpr bool IsValidAxis(int axis) { return axis >= 0 && axis < 4; }

struct CFixedCNNBlob;

struct BlobInput {
  FixedBlobShape shape;
  const CFixedCNNBlob* producer;

  std::span<const int16_t> cpu_data() const;
  DeviceBuffer opencl_data() const;
};

// On the CPU the output is planar (channel, row, column), on OpenCL channel-last (row, column,
// channel). The memory belongs to the network's blob context.
struct CFixedCNNBlob {
  std::vector<BlobInput> inputs;
  std::vector<FixedBlobShape> output_shapes;
  int output_count = 0;     // the elements that the output buffer must hold
  int workspace_count = 0;  // and the OpenCL workspace
  float output_scale = 1;   // the real value of one unit

  int16_t* cpu_data = nullptr;
  cl_mem opencl_data = nullptr;
  cl_mem opencl_workspace = nullptr;

  const BlobInput& input() const { return inputs.front(); }
  const FixedBlobShape& output_shape() const { return output_shapes.front(); }

  // Gives every output this shape. False if it is empty or too large.
  bool SetOutputShape(const FixedBlobShape::Dimensions& dimensions);
};

// Between the layouts of the two back ends, for one image.
std::vector<int16_t> ToPlanar(std::vector<int16_t> channel_last, const FixedBlobShape& shape);
std::vector<int16_t> ToChannelLast(std::vector<int16_t> planar, const FixedBlobShape& shape);

}  // namespace facecnn

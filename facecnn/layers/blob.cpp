#include "facecnn/layers/blob.h"

#include <algorithm>
#include <functional>
#include <numeric>

#include "facecnn/math/matrix.h"

namespace facecnn {

std::optional<int> CheckedCount(std::initializer_list<int64_t> sizes) {
  int64_t count = 1;
  for (const int64_t size : sizes) {
    if (size < 1 || size > kMaxElements / count) return std::nullopt;
    count *= size;
  }
  return static_cast<int>(count);
}

int FixedBlobShape::CountBefore(int axis) const {
  const Dimensions sizes = dimensions();
  return std::accumulate(sizes.begin(), sizes.begin() + axis, 1, std::multiplies());
}

int FixedBlobShape::CountAfter(int axis) const { return count / CountBefore(axis + 1); }

std::span<const int16_t> BlobInput::cpu_data() const {
  return {producer->cpu_data + shape.offset, static_cast<size_t>(shape.count)};
}

DeviceBuffer BlobInput::opencl_data() const {
  return ViewActivations(producer->opencl_data, shape.offset, shape.count);
}

bool CFixedCNNBlob::SetOutputShape(const FixedBlobShape::Dimensions& dimensions) {
  const auto [n, c, h, w] = dimensions;
  const std::optional<int> count = CheckedCount({n, c, h, w});
  if (!count) return false;
  output_count = *count;
  std::ranges::fill(output_shapes, FixedBlobShape{n, c, h, w, *count, 0});
  return true;
}

std::vector<int16_t> ToPlanar(std::vector<int16_t> channel_last, const FixedBlobShape& shape) {
  Transpose<int16_t, int16_t>(channel_last.data(), shape.plane(), shape.c, nullptr);
  return channel_last;
}

std::vector<int16_t> ToChannelLast(std::vector<int16_t> planar, const FixedBlobShape& shape) {
  Transpose<int16_t, int16_t>(planar.data(), shape.c, shape.plane(), nullptr);
  return planar;
}

}  // namespace facecnn

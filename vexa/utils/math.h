// Shapes and the integer arithmetic that goes with them.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace vexa {

using index_t = int64_t;

// Extents, outermost first. Empty for a scalar.
using Shape = std::vector<index_t>;

// Output axis i is input axis permutation[i].
using Permutation = std::vector<int>;

inline const Permutation kNhwcToNchw = {0, 3, 1, 2};
inline const Permutation kNchwToNhwc = {0, 2, 3, 1};

// The product of the extents. Refuses a negative one, and 2^31 elements or more.
index_t ElementCount(std::span<const index_t> shape);

// Refuses anything but a permutation of the shape's axes.
Shape TransposeShape(const Shape& shape, const Permutation& dst_dims);

// The shape in a list of integers, such as a message's `dims`.
template <typename List>
Shape ToShape(const List& dims) {
  return Shape(dims.begin(), dims.end());
}

constexpr index_t RoundUpDiv(index_t value, index_t divisor) {
  return (value + divisor - 1) / divisor;
}

constexpr index_t RoundUp(index_t value, index_t multiple) {
  return RoundUpDiv(value, multiple) * multiple;
}

}  // namespace vexa

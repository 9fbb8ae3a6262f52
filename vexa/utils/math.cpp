/*
 * Checks shapes before multiplying or reordering their extents.
 */
#include "vexa/utils/math.h"

#include <algorithm>
#include <limits>
#include <numeric>

#include "vexa/utils/check.h"

namespace vexa {

index_t ElementCount(std::span<const index_t> shape) {
  constexpr index_t kMaxElements = std::numeric_limits<int32_t>::max();
  // Extents of 0 stay out of the product, so that no partial product can overflow either.
  index_t product = 1;
  bool empty = false;
  for (const index_t extent : shape) {
    // Both factors are at most 2^31 - 1 once the extent has passed, so their product fits 64 bits
    // before it is compared.
    VEXA_REQUIRE(extent >= 0 && extent <= kMaxElements && product * extent <= kMaxElements,
                 "Invalid shape ", shape);
    product *= std::max<index_t>(extent, 1);
    // {0, 65536, 65536} is still refused, as the other extents reach 2^32.
    empty |= extent == 0;
  }
  return empty ? 0 : product;
}

Shape TransposeShape(const Shape& shape, const Permutation& dst_dims) {
  const size_t shape_dims = shape.size();
  VEXA_REQUIRE(shape_dims == dst_dims.size());
  Permutation axes(shape_dims);
  std::iota(axes.begin(), axes.end(), 0);
  // Rejects repeated and out-of-range axes, which keeps `shape[axis]` below in bounds.
  VEXA_REQUIRE(std::ranges::is_permutation(dst_dims, axes), dst_dims);

  Shape result;
  for (const int axis : dst_dims) result.push_back(shape[axis]);
  return result;
}

}  // namespace vexa

/*
 * Checks ranks, views integer tensors as spans and derives shapes by changing, removing or adding
 * one axis.
 */
#include "vexa/ops/common/axes.h"

namespace vexa::ops {

void RequireRank(const Tensor& tensor, index_t rank, std::string_view role) {
  VEXA_REQUIRE(tensor.dim_size() == rank, role, " must be ", rank, "-dimensional. ",
               tensor.dim_size());
}

std::span<const int32_t> IntsOf(const Tensor& tensor) {
  // The span does not own the elements, so the tensor must outlive it.
  return {tensor.data<int32_t>(), static_cast<size_t>(tensor.size())};
}

AxisSplit SplitAtAxis(const Shape& shape, index_t axis) {
  VEXA_CHECK(axis >= 0 && axis < std::ssize(shape));
  const std::span extents(shape);
  // The shape {2, 3, 4, 5} split at axis 1 gives {2, 3, 20}.
  return {ElementCount(extents.first(axis)), shape[axis], ElementCount(extents.subspan(axis + 1))};
}

Shape WithExtent(Shape shape, index_t axis, index_t extent) {
  shape[axis] = extent;
  return shape;
}

Shape WithoutAxis(Shape shape, index_t axis) {
  shape.erase(shape.begin() + axis);
  return shape;
}

Shape WithNewAxis(Shape shape, index_t axis, index_t extent) {
  // An axis equal to the rank appends the extent.
  shape.insert(shape.begin() + axis, extent);
  return shape;
}

}  // namespace vexa::ops

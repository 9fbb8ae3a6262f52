// The axes of a tensor: their numbering, and the blocks into which one of them cuts the elements.
#pragma once

#include <span>
#include <string_view>
#include <vector>

#include "vexa/core/ops/operator.h"

namespace vexa::ops {

// `role` names the tensor in the refusal.
void RequireRank(const Tensor& tensor, index_t rank, std::string_view role);

// The elements of a tensor of indices or sizes.
std::span<const int32_t> IntsOf(const Tensor& tensor);

// A negative axis counts from the end. The result may still be out of range.
constexpr index_t ResolveAxis(index_t axis, index_t rank) { return axis < 0 ? axis + rank : axis; }

// Whether the operator's axes and per-axis lists are written for NHWC. On the CPU its 4-D tensors
// are NCHW all the same.
inline bool HasDataFormat(const Operation& op) {
  return op.GetOptionalArg("has_data_format", false);
}

// The axis of a CPU tensor for a model's axis, which lies in [0, rank).
inline index_t ToCpuAxis(index_t axis, index_t rank, bool has_data_format) {
  return has_data_format && rank == 4 ? kNchwToNhwc[axis] : axis;
}

// A model's list with one entry per axis, in the order of a CPU tensor's axes.
template <typename List>
Shape ToCpuOrder(const List& list, bool has_data_format) {
  const Shape values = ToShape(list);
  return has_data_format && values.size() == 4 ? TransposeShape(values, kNhwcToNchw) : values;
}

// Elements seen as [outer, extent, inner].
struct AxisSplit {
  index_t outer, extent, inner;

  // Where the `inner` elements at `index` of the axis start.
  index_t offset(index_t block, index_t index) const { return (block * extent + index) * inner; }
};

// These take an axis of the shape.
AxisSplit SplitAtAxis(const Shape& shape, index_t axis);
Shape WithExtent(Shape shape, index_t axis, index_t extent);
Shape WithoutAxis(Shape shape, index_t axis);
// This one takes the rank too.
Shape WithNewAxis(Shape shape, index_t axis, index_t extent);

}  // namespace vexa::ops

/*
 * Cuts the output into runs of consecutive elements and has EltwiseRow fill each one, with an
 * operand either advancing along the run or repeating one value. The public methods differ in how
 * they cut the runs, and all pass through Row, which settles the operand order. Except for
 * GeneralBroadcast, they share the runs among the pool's threads, as no two runs overlap in the
 * output.
 */
#include "vexa/ops/common/eltwise_loops.h"

namespace vexa::ops {
namespace {

using enum EltwiseType;

// These read their first operand alone, so a swap would feed them the wrong one.
bool IsUnary(EltwiseType type) {
  return type == NEG || type == ABS || type == CLIP || type == SIGN;
}

// Where a position of the output lies in an operand.
index_t BroadcastOffset(const Shape& shape, const Shape& index) {
  // Axes of extent 1 add neither index nor stride, which repeats the operand along them: shape {2,
  // 1, 4} at index {1, 2, 0} gives 1 * 4 + 0 = 4.
  index_t offset = 0;
  for (size_t axis = 0; axis < shape.size(); ++axis) {
    if (shape[axis] > 1) offset = offset * shape[axis] + index[axis];
  }
  return offset;
}

// Steps to the start of the next row, like an odometer.
void AdvanceRow(const Shape& shape, Shape& index) {
  // The last axis is left out, as a row covers it and its index stays 0. In a {2, 3, 4} output,
  // {0, 2, 0} carries to {1, 0, 0}.
  for (size_t axis = shape.size() - 1; axis-- > 0;) {
    if (++index[axis] < shape[axis]) return;
    index[axis] = 0;
  }
}

}  // namespace

template <typename T>
bool EltwiseLoops<T>::SmallerFirst(bool smaller_wins_ties) const {
  // These two are symmetric but for ties and NaN, so swapped_ has no say.
  if (args_.type == LEAST || args_.type == GREATEST) return smaller_wins_ties;
  return swapped_ && !IsUnary(args_.type);
}

template <typename T>
void EltwiseLoops<T>::Row(EltwiseOperand<T> larger, EltwiseOperand<T> smaller,
                          index_t output_offset, index_t count, bool smaller_wins_ties) const {
  if (SmallerFirst(smaller_wins_ties)) std::swap(larger, smaller);
  EltwiseRow(args_, larger, smaller, count, output_ + output_offset);
}

template <typename T>
void EltwiseLoops<T>::SameShape(index_t count) const {
  pool_->Compute1D(
      [&](utils::Range part) {
        Row({larger_ + part.start}, {smaller_ + part.start}, part.start, part.items());
      },
      {0, count});
}

template <typename T>
void EltwiseLoops<T>::WithScalar(index_t count) const {
  pool_->Compute1D(
      [&](utils::Range part) {
        Row({larger_ + part.start}, {smaller_, true}, part.start, part.items());
      },
      {0, count});
}

template <typename T>
void EltwiseLoops<T>::TailBroadcast(index_t outer_count, index_t common_size) const {
  pool_->ParallelFor(outer_count, [&](index_t outer) {
    Row({larger_ + outer * common_size}, {smaller_}, outer * common_size, common_size);
  });
}

template <typename T>
void EltwiseLoops<T>::PerChannel(const Shape& shape) const {
  if (args_.type == CLIP) VEXA_REFUSE("Eltwise op not support type ", args_.type);
  const index_t channels = shape[1], image_size = shape[2] * shape[3];
  pool_->ParallelFor(shape[0] * channels, [&](index_t plane) {
    const index_t offset = plane * image_size;
    // Planes count through the batch: with 3 channels, plane 4 takes value 1.
    Row({larger_ + offset}, {smaller_ + plane % channels, true}, offset, image_size);
  });
}

template <typename T>
void EltwiseLoops<T>::GeneralBroadcast(const Shape& larger_shape, const Shape& smaller_shape,
                                       const Shape& output_shape) const {
  if (IsUnary(args_.type)) VEXA_REFUSE("Eltwise op not support type ", args_.type);
  Shape index(output_shape.size());
  const auto row_of = [&](const T* data, const Shape& shape) -> EltwiseOperand<T> {
    return {data + BroadcastOffset(shape, index), shape.back() == 1};
  };
  const index_t total = ElementCount(output_shape), width = output_shape.back();
  // A width of 0 makes the total 0 too, so the loop cannot stall.
  for (index_t offset = 0; offset < total; offset += width) {
    Row(row_of(larger_, larger_shape), row_of(smaller_, smaller_shape), offset, width, true);
    AdvanceRow(output_shape, index);
  }
}

template class EltwiseLoops<float>;
template class EltwiseLoops<int32_t>;

}  // namespace vexa::ops

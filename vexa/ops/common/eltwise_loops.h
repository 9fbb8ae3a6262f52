// The five ways in which the "Eltwise" operator lines up a smaller operand with a larger one.
#pragma once

#include "vexa/ops/common/eltwise_row.h"

namespace vexa::ops {

// T is float or int32_t.
template <typename T>
class EltwiseLoops {
 public:
  // The formula's first operand is the larger one, or the smaller one if `swapped`. Those of one
  // operand always take the larger.
  EltwiseLoops(utils::ThreadPool* pool, const EltwiseArgs& args, const T* larger, const T* smaller,
               bool swapped, T* output)
      : pool_(pool),
        args_(args),
        larger_(larger),
        smaller_(smaller),
        swapped_(swapped),
        output_(output) {}

  void SameShape(index_t count) const;
  void WithScalar(index_t count) const;
  // The smaller operand, of `common_size` elements, repeats `outer_count` times.
  void TailBroadcast(index_t outer_count, index_t common_size) const;
  // The larger operand is NCHW, and the smaller has one value for each channel.
  void PerChannel(const Shape& shape) const;
  // Three shapes of one rank: each operand repeats along its axes of extent 1. Runs on the caller.
  void GeneralBroadcast(const Shape& larger_shape, const Shape& smaller_shape,
                        const Shape& output_shape) const;

 private:
  // Whether the formula takes the smaller operand first.
  bool SmallerFirst(bool smaller_wins_ties) const;
  void Row(EltwiseOperand<T> larger, EltwiseOperand<T> smaller, index_t output_offset,
           index_t count, bool smaller_wins_ties = false) const;

  utils::ThreadPool* pool_;
  const EltwiseArgs& args_;
  const T* larger_;
  const T* smaller_;
  bool swapped_;
  T* output_;
};

}  // namespace vexa::ops

// The arithmetic of the element-wise operations. T is float or int32_t.
#pragma once

#include "vexa/ops/common/eltwise_type.h"

namespace vexa::ops {

// Consecutive elements, or one element that stands for them all.
template <typename T>
struct EltwiseOperand {
  const T* data;
  bool repeats = false;
};

// output[i] = f(a[i], b[i]) for i below `count`; the operations with one operand take `a`. The
// results are of type T, but int32_t for EQUAL and NOT_EQUAL. LEAST and GREATEST give `a` on a tie
// and when either is NaN. Integers wrap, saturate and divide by zero as they do on Arm.
template <typename T>
void EltwiseRow(const EltwiseArgs& args, EltwiseOperand<T> a, EltwiseOperand<T> b, index_t count,
                void* output);

}  // namespace vexa::ops

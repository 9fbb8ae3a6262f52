#pragma once

#include "vexa/ops/delegator/create.h"

namespace vexa::ops::delegator {

// `batch` products of a row-major height x width matrix and a vector. An operand that is not
// batched serves all products.
struct GemvShape {
  index_t batch = 1;
  index_t height, width;
  bool lhs_batched = false;
  bool rhs_batched = true;
};

// output = lhs * rhs + bias, into an output that has its size already. The bias may be null.
class Gemv : public OpDelegator {
 public:
  static constexpr const char* kName = "Gemv";

  VexaStatus Compute(OpContext* context, const Tensor* lhs, const Tensor* rhs, const Tensor* bias,
                     const GemvShape& shape, Tensor* output);
  // The same in plain memory.
  virtual void Multiply(OpContext* context, const float* lhs, const float* rhs, const float* bias,
                        const GemvShape& shape, float* output) = 0;

 protected:
  static const float* Row(const float* lhs, const GemvShape& shape, index_t entry, index_t row) {
    return lhs + ((shape.lhs_batched ? entry : 0) * shape.height + row) * shape.width;
  }
  static const float* Vector(const float* rhs, const GemvShape& shape, index_t entry) {
    return rhs + (shape.rhs_batched ? entry : 0) * shape.width;
  }
};

}  // namespace vexa::ops::delegator

#pragma once

#include "vexa/ops/delegator/create.h"

namespace vexa::ops::delegator {

// Refuses a bias that is neither [channels] nor [batch, channels] of a non-empty input.
void RequireBiasSuits(const Tensor* input, const Tensor* bias, bool is_nchw);

// Adds a bias of the shape [channels], or [batch, channels].
class BiasAdd : public OpDelegator {
 public:
  static constexpr const char* kName = "BiasAdd";

  // Sizes the output, which may be the input itself. The bias may be null. The channels are axis 1
  // of a 4-D input if `is_nchw`, and the last axis otherwise.
  VexaStatus Compute(OpContext* context, const Tensor* input, const Tensor* bias, Tensor* output,
                     bool is_nchw);

 private:
  // Calls `add` once for every row below `rows`.
  virtual void ForEachRow(OpContext* context, index_t rows, FunctionRef<void(index_t)> add) = 0;
};

}  // namespace vexa::ops::delegator

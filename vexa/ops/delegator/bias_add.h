#pragma once

#include <algorithm>

#include "vexa/ops/delegator/create.h"

namespace vexa::ops::delegator {

// Refuses a bias that is neither [channels] nor [batch, channels] of a non-empty input.
void RequireBiasSuits(const Tensor* input, const Tensor* bias, bool is_nchw);

// Adds its bias value to the `count` values of one plane of an NCHW tensor, numbered through the
// batch, from `in` to `out`, which may be the same. A bias that does not suit the tensor is read
// within its bounds all the same; it must not be empty. Inline: the epilogue adds it to every plane
// of a convolution, small ones too.
inline void AddPlaneBias(const Tensor& bias, index_t plane, const float* in, float* out,
                         index_t count) {
  const float value = bias.data<float>()[plane % bias.size()];
  std::transform(in, in + count, out, [=](float x) { return x + value; });
}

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

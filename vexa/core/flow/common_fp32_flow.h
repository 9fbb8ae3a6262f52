/*
 * Extends the base flow's copies in both directions to float tensors; RunNet stays pure virtual,
 * so a further derived class has to supply the execution of the net.
 */
#pragma once

#include "vexa/core/flow/base_flow.h"

namespace vexa {

// A flow that converts float tensors too.
class CommonFp32Flow : public BaseFlow {
 public:
  explicit CommonFp32Flow(const FlowContext& context);

 protected:
  VexaStatus TransposeInputByDims(const VexaTensor& vexa_tensor, Tensor* input_tensor,
                                  const Permutation& dst_dims) override;
  VexaStatus TransposeOutputByDims(const Tensor& output_tensor, VexaTensor* vexa_tensor,
                                   const Permutation& dst_dims) override;
};

}  // namespace vexa

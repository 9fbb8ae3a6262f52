#pragma once

#include "vexa/ops/common/eltwise_type.h"
#include "vexa/runtimes/opencl/core/opencl_kernel.h"

namespace vexa::ops::opencl::image {

// Combines an (N, H, W, C) image with a scalar, or in either order with a tensor of the shape
// (N, H, W, C), (C), (1, 1, 1, C), (N, 1, 1, C) or (N, H, W, 1).
class EltwiseKernel {
 public:
  // Refuses a type that means nothing.
  explicit EltwiseKernel(EltwiseArgs args);

  static bool Supports(const Shape& shape0, const Shape& shape1);

  // Sizes the output. Without `input1` the second operand is the scalar.
  VexaStatus Compute(OpContext* context, const Tensor* input0, const Tensor* input1,
                     Tensor* output);

 private:
  const EltwiseArgs args_;
  OpenclKernel kernel_;
};

}  // namespace vexa::ops::opencl::image

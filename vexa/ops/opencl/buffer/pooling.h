/*
 * Offers pooling on buffers through the common pooling interface, holding the input's padded copy
 * and the kernel from one run to the next.
 */
#pragma once

#include "vexa/ops/opencl/buffer/pad_input.h"
#include "vexa/ops/opencl/pooling_kernel.h"

namespace vexa::ops::opencl::buffer {

class PoolingKernel : public opencl::PoolingKernel {
 public:
  VexaStatus Compute(OpContext* context, const Tensor* input, const PoolingWindow& window,
                     Tensor* output) override;

 private:
  PadInput pad_input_;
  OpenclKernel kernel_;
};

}  // namespace vexa::ops::opencl::buffer

/*
 * Declares the image version of pooling, whose base has the same name and is therefore written
 * with its namespace.
 */
#pragma once

#include "vexa/ops/opencl/pooling_kernel.h"

namespace vexa::ops::opencl::image {

class PoolingKernel : public opencl::PoolingKernel {
 public:
  VexaStatus Compute(OpContext* context, const Tensor* input, const PoolingWindow& window,
                     Tensor* output) override;

 private:
  OpenclKernel kernel_;
};

}  // namespace vexa::ops::opencl::image

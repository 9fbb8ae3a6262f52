#pragma once

#include "vexa/runtimes/opencl/core/opencl_kernel.h"

namespace vexa::ops::opencl::buffer {

class TransposeKernel {
 public:
  // Sizes the output. Refuses any `dims` but kNhwcToNchw and kNchwToNhwc.
  VexaStatus Compute(OpContext* context, const Tensor* input, const Permutation& dims,
                     Tensor* output);

 private:
  OpenclKernel kernel_;
};

}  // namespace vexa::ops::opencl::buffer

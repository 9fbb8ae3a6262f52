#pragma once

#include "vexa/runtimes/opencl/core/opencl_kernel.h"

namespace vexa::ops::opencl::image {

// Joins channels. Two inputs may have any number; of more, all but the last need a multiple of 4.
class ConcatKernel {
 public:
  // The output has its shape already.
  VexaStatus Compute(OpContext* context, const std::vector<const Tensor*>& inputs, Tensor* output);

 private:
  VexaStatus ConcatChannel(OpContext* context, const Tensor* input0, const Tensor* input1,
                           Tensor* output);
  VexaStatus ConcatChannelMulti(OpContext* context, const std::vector<const Tensor*>& inputs,
                                Tensor* output);

  OpenclKernel kernel_;
};

}  // namespace vexa::ops::opencl::image

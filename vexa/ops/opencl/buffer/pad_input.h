#pragma once

#include "vexa/runtimes/opencl/core/opencl_kernel.h"

namespace vexa::ops::opencl::buffer {

// Gives a buffer kernel its NHWC input with a border and further channels of zeros, so that the
// kernel needs no bounds of its own.
class PadInput {
 public:
  // Element (y, x, c) of the result is the input's (y - pad_top, x - pad_left, c), or 0 where there
  // is none. The result is the input itself if that is the same, and otherwise scratch memory that
  // lasts for this run of the operator. Throws on failure.
  const Tensor* Compute(OpContext* context, const Tensor* input, const Shape& padded_shape,
                        index_t pad_top = 0, index_t pad_left = 0);

 private:
  OpenclKernel kernel_;
  std::unique_ptr<Tensor> padded_;
};

}  // namespace vexa::ops::opencl::buffer

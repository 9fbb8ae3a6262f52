#pragma once

#include "vexa/ops/common/reduce_base.h"
#include "vexa/runtimes/opencl/core/opencl_kernel.h"

namespace vexa::ops::opencl::image {

// Reduces the pixels or the channels of an (N, H, W, C) image, and leaves those axes with extent 1.
// Each pass shrinks them 16 times.
class ReduceKernel {
 public:
  static inline const std::vector<int> kPixelAxes = {1, 2};
  static inline const std::vector<int> kChannelAxis = {3};

  // Negative axes count from the end. Refuses any but the above, and a type that means nothing.
  ReduceKernel(ReduceType reduce_type, std::vector<int> axis);

  // Sizes the output.
  VexaStatus Compute(OpContext* context, const Tensor* input, Tensor* output);

 private:
  // What one pass makes of a shape.
  Shape Shrunk(const Shape& shape) const;
  // `count` is the number of values that all passes together reduce to one.
  VexaStatus RunPass(OpContext* context, const Tensor* input, index_t count, Tensor* output);

  const ReduceType reduce_type_;
  bool over_pixels_;
  OpenclKernel kernel_;
};

}  // namespace vexa::ops::opencl::image

#pragma once

#include "vexa/ops/opencl/buffer/transpose.h"
#include "vexa/runtimes/opencl/transform/transform_kernels.h"

namespace vexa::ops::opencl::image {

// An image's layout depends on its shape, so its elements pass through a buffer.
class ReshapeKernel {
 public:
  // The elements keep the order that they have in NHWC, or with `in_nchw_order` in NCHW. The shapes
  // are NHWC either way.
  explicit ReshapeKernel(bool in_nchw_order) : in_nchw_order_(in_nchw_order) {}

  // Sizes the output. The new shape must not have more elements than the input.
  VexaStatus Compute(OpContext* context, const Tensor* input, const Shape& out_shape,
                     Tensor* output);

 private:
  const bool in_nchw_order_;
  ImageToBuffer im2b_;
  BufferToImage b2im_;
  buffer::TransposeKernel transpose_to_nchw_;
  buffer::TransposeKernel transpose_to_nhwc_;
};

}  // namespace vexa::ops::opencl::image

/*
 * Declares the image version of the depthwise convolution, which keeps one OpenCL kernel between
 * calls to Compute.
 */
#pragma once

#include "vexa/ops/opencl/conv_kernel.h"

namespace vexa::ops::opencl::image {

class DepthwiseConv2dKernel : public ConvKernel {
 public:
  VexaStatus Compute(OpContext* context, const ConvOperands& conv,
                     const WindowArgs& window) override;

 private:
  OpenclKernel kernel_;
};

}  // namespace vexa::ops::opencl::image

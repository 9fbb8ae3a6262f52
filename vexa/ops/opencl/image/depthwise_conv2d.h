#pragma once

#include "vexa/ops/opencl/conv_kernel.h"

namespace vexa::ops::opencl::image {

class DepthwiseConv2dKernel : public ConvKernel {
 public:
  static bool Supports(const WindowArgs& window) {
    return window.strides.height == window.strides.width;
  }

  VexaStatus Compute(OpContext* context, const ConvOperands& conv,
                     const WindowArgs& window) override;

 private:
  OpenclKernel kernel_;
};

}  // namespace vexa::ops::opencl::image

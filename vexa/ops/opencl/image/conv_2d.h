#pragma once

#include "vexa/ops/opencl/conv_kernel.h"

namespace vexa::ops::opencl::image {

// The direct convolution, at any stride and dilation. It has programs for 1 x 1 filters, for 3 x 3
// filters and for all others.
class Conv2dKernel : public ConvKernel {
 public:
  VexaStatus Compute(OpContext* context, const ConvOperands& conv,
                     const WindowArgs& window) override;

 private:
  VexaStatus Conv2dK1x1(OpContext* context, const ConvOperands& conv, HeightWidth strides);
  VexaStatus Conv2dK3x3(OpContext* context, const ConvOperands& conv, const WindowArgs& window,
                        HeightWidth padding);
  VexaStatus Conv2dGeneral(OpContext* context, const ConvOperands& conv, const WindowArgs& window,
                           HeightWidth padding);

  OpenclKernel kernel_;
};

}  // namespace vexa::ops::opencl::image

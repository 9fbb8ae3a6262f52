// Convolutions of buffers. They pad the input first, so that their kernels test no bounds as they
// read it.
#pragma once

#include "vexa/ops/opencl/buffer/pad_input.h"
#include "vexa/ops/opencl/conv_kernel.h"

namespace vexa::ops::opencl::buffer {

class Conv2dKernel : public ConvKernel {
 public:
  VexaStatus Compute(OpContext* context, const ConvOperands& conv,
                     const WindowArgs& window) override;

 private:
  // Here the operands' input is the padded one.
  VexaStatus Conv2d1x1(OpContext* context, const ConvOperands& conv, HeightWidth strides);
  VexaStatus Conv2dGeneral(OpContext* context, const ConvOperands& conv, const WindowArgs& window);

  PadInput pad_input_;
  OpenclKernel kernel_;
};

class DepthwiseConv2dKernel : public ConvKernel {
 public:
  VexaStatus Compute(OpContext* context, const ConvOperands& conv,
                     const WindowArgs& window) override;

 private:
  PadInput pad_input_;
  OpenclKernel kernel_;
};

}  // namespace vexa::ops::opencl::buffer

// Transposed convolutions. Both kernels size their output.
#pragma once

#include "vexa/ops/opencl/conv_kernel.h"

namespace vexa::ops::opencl::image {

class Deconv2dKernel {
 public:
  VexaStatus Compute(OpContext* context, const ConvOperands& conv, const DeconvArgs& args,
                     const DeconvGeometry& geometry);

 private:
  OpenclKernel kernel_;
};

// Refuses any grouping but one group for each channel.
class DepthwiseDeconv2dKernel {
 public:
  VexaStatus Compute(OpContext* context, const ConvOperands& conv, const DeconvArgs& args,
                     const DeconvGeometry& geometry);

 private:
  OpenclKernel kernel_;
};

}  // namespace vexa::ops::opencl::image

#pragma once

#include "vexa/ops/opencl/conv_kernel.h"

namespace vexa::ops::opencl::image {

// A convolution whose filter, a WEIGHT_WIDTH image, is as large as its input.
class FullyConnectedKernel {
 public:
  // Sizes the output to [batch, 1, 1, units].
  VexaStatus Compute(OpContext* context, const ConvOperands& layer);

 private:
  index_t SlicesPerSum() const;

  OpenclKernel kernel_;
};

}  // namespace vexa::ops::opencl::image

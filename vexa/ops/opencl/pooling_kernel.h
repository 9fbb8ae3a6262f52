#pragma once

#include "vexa/ops/common/conv_pool_2d_base.h"
#include "vexa/ops/opencl/dilation_options.h"
#include "vexa/runtimes/opencl/core/opencl_kernel.h"

namespace vexa::ops::opencl {

struct PoolingWindow {
  PoolingType type;
  HeightWidth size;
  HeightWidth strides;
  HeightWidth dilations;
  HeightWidth padding;  // takes no part in a maximum or an average
};

// The image and the buffer kernel store their tunings under one key.
inline std::string PoolingTuningKey(const Nhwc& out) {
  return ShapeKey("pooling_opencl_kernel_", out);
}

class PoolingKernel {
 public:
  virtual ~PoolingKernel() = default;

  // The output has its shape already.
  virtual VexaStatus Compute(OpContext* context, const Tensor* input, const PoolingWindow& window,
                             Tensor* output) = 0;
};

}  // namespace vexa::ops::opencl

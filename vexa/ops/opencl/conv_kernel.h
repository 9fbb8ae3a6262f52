// What the GPU's convolution kernels share, on images and on buffers.
#pragma once

#include "vexa/ops/common/activation_type.h"
#include "vexa/ops/common/conv_pool_2d_util.h"
#include "vexa/runtimes/opencl/core/opencl_kernel.h"

namespace vexa::ops::opencl {

// output = activation(input * filter + bias). The activations are NHWC.
struct ConvOperands {
  const Tensor* input;
  const Tensor* filter;  // (O, I, H, W), or (multiplier, C, H, W) if depthwise
  const Tensor* bias;    // may be null
  ActivationArgs activation;
  Tensor* output;

  // For the element types, the bias and the activation.
  BuildOptions ImageOptions() const;
  BuildOptions BufferOptions() const;

  // What IMAGE_CONV_PARAMS in programs/common.h stands for.
  KernelArgs ImageArgs() const;

  // Refuses a bias that does not suit the shape, and an output made of an empty input.
  VexaStatus ResizeOutput(const Shape& output_shape) const;
};

// These refuse a filter that does not suit the input.
WindowGeometry ConvGeometry(const ConvOperands& conv, const WindowArgs& window);
WindowGeometry DepthwiseGeometry(const ConvOperands& conv, const WindowArgs& window);

// The output channels that each input channel of a depthwise filter gives.
inline index_t DepthwiseMultiplier(const ConvOperands& conv) { return conv.filter->dim(0); }

// MULTIPLIER for a depthwise kernel whose input channels give several output channels each. With
// one they build as they always have.
BuildOptions WithMultiplier(BuildOptions options, const ConvOperands& conv);

class ConvKernel {
 public:
  virtual ~ConvKernel() = default;

  // Sizes the output and computes it.
  virtual VexaStatus Compute(OpContext* context, const ConvOperands& conv,
                             const WindowArgs& window) = 0;
};

}  // namespace vexa::ops::opencl

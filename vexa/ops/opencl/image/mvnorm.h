#pragma once

#include "vexa/runtimes/opencl/core/opencl_kernel.h"

namespace vexa::ops::opencl::image {

// Which values of a batch entry share a mean.
enum class MeanType { SINGLE_CHANNEL = 0, GROUP_CHANNELS = 1, ACROSS_CHANNELS = 2 };

// Subtracts from an (N, H, W, C) image the mean of each group of values, and may divide by the
// group's standard deviation.
class MVNormKernel {
 public:
  // Only GROUP_CHANNELS reads `group_num`. It adds `eps` to the variance, and the other types add
  // it to the standard deviation.
  MVNormKernel(bool normalize_variance, MeanType mean_type, int group_num, float eps);

  // Sizes the output. Refuses groups that are not whole pixels of four channels.
  VexaStatus Compute(OpContext* context, const Tensor* input, Tensor* output);

 private:
  // The channel blocks that share a mean, or 0 if each channel has its own.
  index_t GroupBlocks(const Nhwc& shape) const;
  VexaStatus ComputeMean(OpContext* context, const Tensor* source, Tensor* mean);
  VexaStatus Build(OpContext* context, OpenclKernel& kernel, std::string_view name) const;

  const bool normalize_variance_;
  const MeanType mean_type_;
  const int group_num_;
  const float eps_;
  OpenclKernel kernel_mean_;
  OpenclKernel kernel_step1_;  // the deviations from the mean, or their squares
  OpenclKernel kernel_step2_;  // divides by the standard deviation
};

}  // namespace vexa::ops::opencl::image

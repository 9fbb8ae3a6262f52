/*
 * Subtracts a mean from an image and, if asked, divides by the standard deviation, in a chain of
 * launches that share scratch statistics. With the variance, the output first receives the squared
 * deviations, ComputeMean turns these into the variance, and the last step overwrites them. That
 * step reads the input again, so the input must still hold its values after the output was first
 * written.
 */
#include "vexa/ops/opencl/image/mvnorm.h"

#include "vexa/ops/common/axes.h"
#include "vexa/ops/opencl/image/work_groups.h"

namespace vexa::ops::opencl::image {

MVNormKernel::MVNormKernel(bool normalize_variance, MeanType mean_type, int group_num, float eps)
    : normalize_variance_(normalize_variance),
      mean_type_(mean_type),
      group_num_(group_num),
      eps_(eps) {}

VexaStatus MVNormKernel::Compute(OpContext* context, const Tensor* input, Tensor* output) {
  RequireRank(*input, 4, "input");
  const Nhwc shape(input->shape());
  VEXA_RETURN_IF_ERROR(output->ResizeLike(input));
  // There is one value per batch entry and channel, even where several channels share a mean.
  const auto new_statistic = [&] {
    return NewScratchTensor(context, input->dtype(), GPU_IMAGE,
                            {shape.batch, 1, 1, shape.channels});
  };
  // The key carries the settings that change the work, so that runs over the same grid are tuned
  // apart.
  const auto launch = [&](std::string_view name, auto... more) {
    const WorkSize gws = shape.pixel_grid();
    return Launch{.gws = gws,
                  .tuning_key = Concat(name, gws[0], gws[1], gws[2], normalize_variance_,
                                       mean_type_, more...)};
  };

  const std::unique_ptr<Tensor> mean = new_statistic();
  VEXA_RETURN_IF_ERROR(ComputeMean(context, input, mean.get()));
  // Both first-step kernels and the second step begin with these same arguments.
  const KernelArgs deviations = KernelArgs::Of(input, mean.get(), shape.height, shape.channels);
  if (!normalize_variance_) {
    VEXA_RETURN_IF_ERROR(Build(context, kernel_step1_, "mvnorm_mean"));
    return kernel_step1_.Run(context, launch("mvnorm_mean_opencl_kernel", GroupBlocks(shape)),
                             deviations, output);
  }

  // The output holds the squared deviations meanwhile.
  VEXA_RETURN_IF_ERROR(Build(context, kernel_step1_, "mvnorm_vn_step1"));
  VEXA_RETURN_IF_ERROR(
      kernel_step1_.Run(context, launch("mvnorm_v_step1_opencl_kernel"), deviations, output));
  const std::unique_ptr<Tensor> variance = new_statistic();
  // The mean of the squared deviations is the variance, so the same kernel serves twice.
  VEXA_RETURN_IF_ERROR(ComputeMean(context, output, variance.get()));

  VEXA_RETURN_IF_ERROR(Build(context, kernel_step2_, "mvnorm_vn_step2"));
  return kernel_step2_.Run(context, launch("mvnorm_v_step2_opencl_kernel"), deviations,
                           variance.get(), eps_, output);
}

// Groups are counted in pixels of four channels: 32 channels in 4 groups give 8 channels each, or
// 2 blocks.
index_t MVNormKernel::GroupBlocks(const Nhwc& shape) const {
  if (mean_type_ == MeanType::SINGLE_CHANNEL) return 0;
  if (mean_type_ == MeanType::ACROSS_CHANNELS) return shape.channel_blocks();
  VEXA_REQUIRE(group_num_ > 0, "group num should > 0");
  const index_t group = shape.channels / group_num_;
  // The quotient is rounded down, so 33 channels in 4 groups pass here with 8 and are refused by
  // the next check.
  VEXA_REQUIRE(group > 0 && group % 4 == 0, group, " can not be divided by 4");
  VEXA_REQUIRE(shape.channels % group_num_ == 0, "group_num_ invalid.", shape.channels, group_num_);
  return group / 4;
}

VexaStatus MVNormKernel::ComputeMean(OpContext* context, const Tensor* source, Tensor* mean) {
  const Nhwc shape(source->shape());
  const index_t group_blocks = GroupBlocks(shape);
  VEXA_RETURN_IF_ERROR(Build(context, kernel_mean_, "mvnorm_compute_mean_value"));
  // One work item for each channel block of each batch entry, matching the pixels of the mean
  // image.
  const WorkSize gws = {shape.channel_blocks(), shape.batch};
  return kernel_mean_.Run(context,
                          {.gws = gws,
                           .lws = WidestLocalWS(LimitsOf(kernel_mean_), 8),
                           .tuning_key = Concat("mvnorm_compute_mean_opencl_kernel", gws[0], gws[1],
                                                normalize_variance_, mean_type_)},
                          source, shape.height, shape.width, shape.channels, group_blocks, mean);
}

// SINGLE_CHANNEL defines neither macro and so takes the program's default path.
VexaStatus MVNormKernel::Build(OpContext* context, OpenclKernel& kernel,
                               std::string_view name) const {
  return kernel.Build(context, "mvnorm", name,
                      BuildOptions(DT_FLOAT)
                          .DefineIf(mean_type_ == MeanType::GROUP_CHANNELS, "GROUP_CHANNELS")
                          .DefineIf(mean_type_ == MeanType::ACROSS_CHANNELS, "ACROSS_CHANNELS"));
}

}  // namespace vexa::ops::opencl::image

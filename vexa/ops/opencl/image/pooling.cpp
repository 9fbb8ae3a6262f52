/*
 * Pools an image in one launch, with the averaging and the dilations built into the kernel and the
 * rest of the window passed as arguments. The output's shape is read here but not set, so the
 * output must be sized before Compute.
 */
#include "vexa/ops/opencl/image/pooling.h"

#include "vexa/ops/opencl/image/work_groups.h"

namespace vexa::ops::opencl::image {

VexaStatus PoolingKernel::Compute(OpContext* context, const Tensor* input,
                                  const PoolingWindow& window, Tensor* output) {
  // A maximum loses nothing in half precision, but a sum does.
  const bool averages = window.type == PoolingType::AVG;
  const DataType dt = averages ? DT_FLOAT : CopyingType(*input, *output);
  VEXA_RETURN_IF_ERROR(kernel_.Build(
      context, "pooling", "pooling",
      WithDilations(BuildOptions(dt).DefineIf(averages, "POOL_AVG"), window.dilations)));
  const Nhwc in(input->shape()), out(output->shape());
  const WorkSize gws = out.pixel_grid();
  // Padding is halved rounding down, so a total of 3 is passed as 1.
  return kernel_.Run(context, {gws, PoolingLocalWS(LimitsOf(kernel_), gws), PoolingTuningKey(out)},
                     input, in.height, in.width, out.height, window.padding.height / 2,
                     window.padding.width / 2, window.strides.height, window.strides.width,
                     window.size.height, window.size.width, output);
}

}  // namespace vexa::ops::opencl::image

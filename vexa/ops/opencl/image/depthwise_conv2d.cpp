/*
 * Runs a depthwise convolution over OpenCL images as a single kernel launch. Compute derives the
 * output shape and padding from the operands and the window, sizes the output, and picks one of
 * two kernels from the same program. That pick also decides how long the argument list is, so the
 * two must change together.
 */
#include "vexa/ops/opencl/image/depthwise_conv2d.h"

#include "vexa/ops/opencl/image/work_groups.h"

namespace vexa::ops::opencl::image {

VexaStatus DepthwiseConv2dKernel::Compute(OpContext* context, const ConvOperands& conv,
                                          const WindowArgs& window) {
  const HeightWidth filter = KernelSize(conv.filter->shape());
  const auto [output_shape, padding] = DepthwiseGeometry(conv, window);
  VEXA_RETURN_IF_ERROR(conv.ResizeOutput(output_shape));

  const HeightWidth strides = window.strides;
  const index_t multiplier = DepthwiseMultiplier(conv);
  // The kernel that slides its columns reads each input pixel for one output channel only.
  const bool dense = strides == HeightWidth{1, 1} && !window.is_dilated() && multiplier == 1;
  // STRIDE steps the rows, and the columns too unless STRIDE_W says otherwise.
  BuildOptions options = WithMultiplier(conv.ImageOptions(), conv).Define("STRIDE", strides.height);
  if (strides.width != strides.height) options.Define("STRIDE_W", strides.width);
  VEXA_RETURN_IF_ERROR(kernel_.Build(context, "depthwise_conv2d",
                                     dense ? "depthwise_conv2d_s1" : "depthwise_conv2d", options));
  // The padding is halved rounding down, so a total of 3 is passed as 1.
  KernelArgs args = KernelArgs::Of(conv.ImageArgs(), filter.height, filter.width,
                                   padding.height / 2, padding.width / 2);
  // The dense kernel is picked only without dilation, so it is not given the dilations.
  if (!dense) args.Add(KernelArgs::Of(window.dilations.height, window.dilations.width));

  const WorkSize gws = ColumnRunGrid(Nhwc(output_shape), 4);
  // The multiplier is part of the tuning key, so grids of equal size with different multipliers
  // are tuned apart.
  return kernel_.RunWith(
      context,
      {gws, DepthwiseLocalWS(LimitsOf(kernel_), gws),
       Concat("depthwise_conv2d_ocl_kernel", gws[0], gws[1], gws[2], multiplier)},
      args);
}

}  // namespace vexa::ops::opencl::image

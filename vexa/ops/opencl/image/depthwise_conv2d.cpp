#include "vexa/ops/opencl/image/depthwise_conv2d.h"

#include "vexa/ops/opencl/image/work_groups.h"

namespace vexa::ops::opencl::image {

VexaStatus DepthwiseConv2dKernel::Compute(OpContext* context, const ConvOperands& conv,
                                          const WindowArgs& window) {
  const HeightWidth filter = KernelSize(conv.filter->shape());
  if (!Supports(window)) {
    VEXA_LOG(WARNING) << "OpenCL depthwise conv2d kernel with filter" << filter.height << "x"
                      << filter.width << ", stride " << window.strides.height << "x"
                      << window.strides.width << " is not implemented yet, using slow version";
    VEXA_REFUSE("Check failed: false ", kUnsupported);
  }
  const auto [output_shape, padding] = DepthwiseGeometry(conv, window);
  VEXA_RETURN_IF_ERROR(conv.ResizeOutput(output_shape));

  const index_t stride = window.strides.height;
  const bool dense = stride == 1 && !window.is_dilated();
  VEXA_RETURN_IF_ERROR(kernel_.Build(context, "depthwise_conv2d",
                                     dense ? "depthwise_conv2d_s1" : "depthwise_conv2d",
                                     conv.ImageOptions().Define("STRIDE", stride)));
  KernelArgs args = KernelArgs::Of(conv.ImageArgs(), filter.height, filter.width,
                                   padding.height / 2, padding.width / 2);
  if (!dense) args.Add(KernelArgs::Of(window.dilations.height, window.dilations.width));

  const WorkSize gws = ColumnRunGrid(Nhwc(output_shape), 4);
  const index_t multiplier = conv.filter->dim(0);
  return kernel_.RunWith(
      context,
      {gws, DepthwiseLocalWS(LimitsOf(kernel_), gws),
       Concat("depthwise_conv2d_ocl_kernel", gws[0], gws[1], gws[2], multiplier)},
      args);
}

}  // namespace vexa::ops::opencl::image

/*
 * Sizes the output, then picks one of three programs by the filter's size and the padding. Each
 * path builds its program, lays a grid over the output in runs of columns and launches it with a
 * local size and tuning key of its own. The paths read the shape back from the output, so Compute
 * must resize it before it calls them. They share one kernel object, which each builds for its
 * program before it asks for the limits or runs.
 */
#include "vexa/ops/opencl/image/conv_2d.h"

#include "vexa/ops/opencl/image/work_groups.h"

namespace vexa::ops::opencl::image {

VexaStatus Conv2dKernel::Compute(OpContext* context, const ConvOperands& conv,
                                 const WindowArgs& window) {
  const HeightWidth filter = KernelSize(conv.filter->shape());
  const auto [output_shape, padding] = ConvGeometry(conv, window);
  VEXA_RETURN_IF_ERROR(conv.ResizeOutput(output_shape));

  // The 1 x 1 program is given no padding, so a padded 1 x 1 filter takes the general path.
  // Dilation is left out as well, since a single tap has no neighbour to be spaced from.
  if (filter == HeightWidth{1, 1} && padding == HeightWidth{}) {
    return Conv2dK1x1(context, conv, window.strides);
  }
  if (filter == HeightWidth{3, 3}) return Conv2dK3x3(context, conv, window, padding);
  return Conv2dGeneral(context, conv, window, padding);
}

VexaStatus Conv2dKernel::Conv2dK1x1(OpContext* context, const ConvOperands& conv,
                                    HeightWidth strides) {
  VEXA_RETURN_IF_ERROR(kernel_.Build(context, "conv_2d_1x1", "conv_2d_1x1", conv.ImageOptions()));
  const Nhwc out(conv.output->shape());
  // The run length goes with the program: 4 columns here and in the general case, 5 for 3 x 3.
  const WorkSize gws = ColumnRunGrid(out, 4);
  return kernel_.Run(
      context,
      {gws, Conv2d1x1LocalWS(LimitsOf(kernel_), gws), ShapeKey("conv2d_1x1_opencl_kernel", out)},
      conv.ImageArgs(), strides.height, strides.width);
}

VexaStatus Conv2dKernel::Conv2dK3x3(OpContext* context, const ConvOperands& conv,
                                    const WindowArgs& window, HeightWidth padding) {
  VEXA_RETURN_IF_ERROR(kernel_.Build(context, "conv_2d_3x3", "conv_2d_3x3", conv.ImageOptions()));
  const Nhwc out(conv.output->shape());
  const WorkSize gws = ColumnRunGrid(out, 5);
  // The program gets half of the padding, rounded down: 2 becomes 1, and so does 3.
  return kernel_.Run(
      context,
      {gws, Conv2d3x3LocalWS(LimitsOf(kernel_), gws), ShapeKey("conv2d_3x3_opencl_kernel", out)},
      conv.ImageArgs(), window.strides.height, window.strides.width, padding.height / 2,
      padding.width / 2, window.dilations.height, window.dilations.width);
}

VexaStatus Conv2dKernel::Conv2dGeneral(OpContext* context, const ConvOperands& conv,
                                       const WindowArgs& window, HeightWidth padding) {
  VEXA_RETURN_IF_ERROR(kernel_.Build(context, "conv_2d", "conv_2d", conv.ImageOptions()));
  const Nhwc out(conv.output->shape());
  const HeightWidth filter = KernelSize(conv.filter->shape());
  const WorkSize gws = ColumnRunGrid(out, 4);
  // This program serves many filter sizes, so the size takes part in the choice of the local size
  // and in the tuning key. Otherwise a 5 x 5 and a 7 x 7 filter with equal outputs would share one
  // tuning result.
  return kernel_.Run(
      context,
      {gws, Conv2dLocalWS(LimitsOf(kernel_), gws, filter.area()),
       Concat(ShapeKey("conv2d_general_opencl_kernel", out), filter.height, filter.width)},
      conv.ImageArgs(), filter.height, filter.width, window.strides.height, window.strides.width,
      padding.height / 2, padding.width / 2, window.dilations.height, window.dilations.width);
}

}  // namespace vexa::ops::opencl::image

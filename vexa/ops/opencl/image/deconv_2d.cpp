/*
 * Runs plain and depthwise transposed convolutions through one shared routine, which checks the
 * channels, sizes the output, builds the program and launches it. The two Compute methods differ
 * in the program they name and in the grouping check that the depthwise one makes first. The
 * caller works out the shape and padding beforehand.
 */
#include "vexa/ops/opencl/image/deconv_2d.h"

namespace vexa::ops::opencl::image {
namespace {

struct DeconvProgram {
  const char* name;  // of its kernel too
  const char* tuning_name;
};

// A work item makes five columns that lie a stride apart, since those meet the same filter taps.
VexaStatus Deconvolve(OpContext* context, OpenclKernel& kernel, const DeconvProgram& program,
                      const ConvOperands& conv, HeightWidth strides,
                      const DeconvGeometry& geometry) {
  constexpr index_t kWidthTile = 5;
  const Tensor* filter = conv.filter;
  const index_t input_channels = conv.input->dim(3);
  VEXA_REQUIRE(filter->dim(1) == input_channels, filter->dim(1), " != ", input_channels);
  VEXA_RETURN_IF_ERROR(conv.ResizeOutput(geometry.output_shape));
  VEXA_RETURN_IF_ERROR(kernel.Build(context, program.name, program.name, conv.ImageOptions()));

  const Nhwc out(geometry.output_shape);
  // Items come in sets of one per stride step, and a set covers 5 * stride columns. At a width of
  // 23 and a stride of 2, three sets of 10 columns are needed, hence 6 items: item 0 makes columns
  // 0, 2, 4, 6 and 8, item 1 makes 1, 3, 5, 7 and 9. Plain rounding of 23 / 5 would give 5 items
  // and miss column 21.
  const index_t width_blocks = RoundUpDiv(out.width, kWidthTile * strides.width) * strides.width;
  return kernel.Run(context,
                    {.gws = {out.channel_blocks(), width_blocks, out.batch * out.height},
                     .tuning_key = Concat(program.tuning_name, conv.activation.type, out.batch,
                                          out.height, out.width, out.channels)},
                    conv.ImageArgs(), filter->dim(2), filter->dim(3), strides.height, strides.width,
                    geometry.out_pad.height / 2, geometry.out_pad.width / 2);
}

}  // namespace

VexaStatus Deconv2dKernel::Compute(OpContext* context, const ConvOperands& conv,
                                   const DeconvArgs& args, const DeconvGeometry& geometry) {
  return Deconvolve(context, kernel_, {"deconv_2d", "deconv2d_opencl_kernel_"}, conv, args.strides,
                    geometry);
}

VexaStatus DepthwiseDeconv2dKernel::Compute(OpContext* context, const ConvOperands& conv,
                                            const DeconvArgs& args,
                                            const DeconvGeometry& geometry) {
  const index_t group = args.group, multiplier = conv.filter->dim(0);
  const index_t channels = geometry.output_shape[3], input_channels = conv.input->dim(3);
  // Catches what placement could not see, such as a computed filter. Deconvolve adds that the
  // filter's second axis equals the input's channels.
  VEXA_REQUIRE(group == channels && group == input_channels && multiplier == 1,
               "opencl image deconv only supports depthwise type group.");
  return Deconvolve(context, kernel_, {"depthwise_deconv2d", "depthwise_deconv2d_kernel_"}, conv,
                    args.strides, geometry);
}

}  // namespace vexa::ops::opencl::image

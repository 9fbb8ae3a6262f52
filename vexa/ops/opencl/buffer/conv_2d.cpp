/*
 * Runs plain and depthwise convolutions on OpenCL buffers. Both Compute methods work out the
 * output shape and the padding, size the output, and stop there if it is empty. Then they swap the
 * input for a padded one, build a program and launch it over the output. A plain convolution picks
 * one of two programs by the filter's size, and both go through the same kernel member. Padding
 * has to come before the arguments are gathered, because these take the input's height, width and
 * channels from the padded tensor.
 */
#include "vexa/ops/opencl/buffer/conv_2d.h"

namespace vexa::ops::opencl::buffer {
namespace {

// The neighbouring output pixels that one work item makes.
constexpr index_t kColumns = 4, kColumns1x1 = 2;

// With the padding around the input, whole channel blocks, and columns for whole work items.
ConvOperands WithPaddedInput(OpContext* context, PadInput& pad_input, ConvOperands conv,
                             const WindowArgs& window, HeightWidth padding, index_t columns) {
  const Nhwc in(conv.input->shape());
  // The width is counted back from the output, rounded up to whole work items, so that the columns
  // which the last item makes beyond the output still read inside the buffer. With a window extent
  // of 3, stride 1, output width 5 and 4 columns it is 3 + (8 - 1) * 1 = 10.
  const index_t width = WindowExtent(conv.filter->dim(3), window.dilations.width) +
                        (RoundUp(conv.output->dim(2), columns) - 1) * window.strides.width;
  const Shape padded_shape = {in.batch, in.height + padding.height, width, RoundUp(in.channels, 4)};
  // Half of the padding, rounded down, goes before the data and the rest after it: a height
  // padding of 3 puts 1 row on top and 2 below.
  conv.input =
      pad_input.Compute(context, conv.input, padded_shape, padding.height / 2, padding.width / 2);
  return conv;
}

Launch LaunchOver(const Tensor* output, index_t columns, std::string tuning_key) {
  const Nhwc out(output->shape());
  // Rows of all batches share the second dimension. An output of 2 x 10 x 7 x 8 with 4 columns
  // gives 2 blocks * 2 groups = 4 by 20 items.
  return {.gws = {out.channel_blocks() * RoundUpDiv(out.width, columns), out.batch * out.height},
          .lws = {16, 4},
          .tuning_key = std::move(tuning_key),
          .output_buffer = output};
}

// What BUFFER_CONV_PARAMS in programs/common.h stands for.
KernelArgs BufferArgs(const ConvOperands& conv, HeightWidth strides) {
  const Nhwc in(conv.input->shape()), out(conv.output->shape());
  // OpenCL arguments go by position, so this order and the macro must change together. The input's
  // sizes are the padded ones here, as the callers pass the padded operands.
  return KernelArgs::Of(conv.input, conv.filter, conv.bias, conv.output, conv.activation.limit,
                        conv.activation.coefficient, in.height, in.width, in.channels, out.height,
                        out.width, out.channels, strides.height, strides.width);
}

// The same, and then the filter's size and dilations.
KernelArgs WindowedArgs(const ConvOperands& conv, const WindowArgs& window) {
  return KernelArgs::Of(BufferArgs(conv, window.strides), conv.filter->dim(2), conv.filter->dim(3),
                        window.dilations.height, window.dilations.width);
}

}  // namespace

VexaStatus Conv2dKernel::Compute(OpContext* context, const ConvOperands& conv,
                                 const WindowArgs& window) {
  const auto [output_shape, padding] = ConvGeometry(conv, window);
  VEXA_RETURN_IF_ERROR(conv.ResizeOutput(output_shape));
  // ResizeOutput lets an empty input through only when the output is empty too, so past this line
  // there is data to read.
  if (conv.output->size() == 0) return VEXA_SUCCESS;

  // The column count used for padding must be the one that the chosen method gives to LaunchOver.
  // If they differed, the last work item could read past the padded width.
  const bool is_1x1 = KernelSize(conv.filter->shape()).area() == 1;
  const ConvOperands padded =
      WithPaddedInput(context, pad_input_, conv, window, padding, is_1x1 ? kColumns1x1 : kColumns);
  return is_1x1 ? Conv2d1x1(context, padded, window.strides)
                : Conv2dGeneral(context, padded, window);
}

// Dilations are not passed on, since a window of one element has nothing to spread.
VexaStatus Conv2dKernel::Conv2d1x1(OpContext* context, const ConvOperands& conv,
                                   HeightWidth strides) {
  VEXA_RETURN_IF_ERROR(
      kernel_.Build(context, "conv_2d_1x1_buffer", "conv2d", conv.BufferOptions()));
  const Nhwc out(conv.output->shape());
  const std::string key = ShapeKey("conv2d_1x1_buffer", out);
  return kernel_.Run(context, LaunchOver(conv.output, kColumns1x1, key), BufferArgs(conv, strides));
}

VexaStatus Conv2dKernel::Conv2dGeneral(OpContext* context, const ConvOperands& conv,
                                       const WindowArgs& window) {
  VEXA_RETURN_IF_ERROR(kernel_.Build(context, "conv_2d_buffer", "conv2d", conv.BufferOptions()));
  const Nhwc out(conv.output->shape());
  // The filter's height and width join the key, so that filters of different sizes with the same
  // output shape are tuned apart.
  const std::string key =
      Concat(ShapeKey("conv2d_general_buffer", out), conv.filter->dim(2), conv.filter->dim(3));
  return kernel_.Run(context, LaunchOver(conv.output, kColumns, key), WindowedArgs(conv, window));
}

VexaStatus DepthwiseConv2dKernel::Compute(OpContext* context, const ConvOperands& conv,
                                          const WindowArgs& window) {
  const auto [output_shape, padding] = DepthwiseGeometry(conv, window);
  VEXA_RETURN_IF_ERROR(conv.ResizeOutput(output_shape));
  if (conv.output->size() == 0) return VEXA_SUCCESS;

  const ConvOperands padded = WithPaddedInput(context, pad_input_, conv, window, padding, kColumns);
  // The options come from the unpadded operands, which makes no difference: padding keeps the
  // element type, and the bias and activation are the same.
  VEXA_RETURN_IF_ERROR(kernel_.Build(context, "depthwise_conv2d_buffer", "depthwise_conv2d",
                                     WithMultiplier(conv.BufferOptions(), conv)));
  const Nhwc in(padded.input->shape());
  const std::string key = Concat("depthwise_conv2d_buffer_kernel", in.height, in.width, in.channels,
                                 conv.filter->dim(2), conv.filter->dim(3), output_shape[3]);
  return kernel_.Run(context, LaunchOver(conv.output, kColumns, key), WindowedArgs(padded, window));
}

}  // namespace vexa::ops::opencl::buffer

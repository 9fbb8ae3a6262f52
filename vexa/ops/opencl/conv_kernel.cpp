/*
 * Turns a convolution's operands into build options, kernel arguments and an output shape, for
 * image and buffer kernels alike. The geometry comes first, then ResizeOutput applies it.
 * ImageArgs reads the output's height and width, so it is right only after that.
 */
#include "vexa/ops/opencl/conv_kernel.h"

namespace vexa::ops::opencl {
namespace {

// Works on its own copy of the options. BIAS is defined exactly when there is a bias, so programs
// with and without one are built apart.
BuildOptions WithEpilogue(BuildOptions options, const ConvOperands& conv) {
  options.DefineIf(conv.bias != nullptr, "BIAS");
  FillActivationBuildOptions(options.mutable_list(), conv.activation.type);
  return options;
}

}  // namespace

BuildOptions ConvOperands::ImageOptions() const {
  // Images are built for DT_FLOAT whatever the tensors hold, while buffers below use the tensors'
  // own element types.
  return WithEpilogue(BuildOptions(DT_FLOAT), *this);
}

BuildOptions ConvOperands::BufferOptions() const {
  return WithEpilogue(BuildOptions(input->dtype(), output->dtype()), *this);
}

KernelArgs ConvOperands::ImageArgs() const {
  const Nhwc in(input->shape()), out(output->shape());
  return KernelArgs::Of(input, filter, bias, output, activation.limit, activation.coefficient,
                        in.height, in.width, in.channels, out.height, out.width);
}

VexaStatus ConvOperands::ResizeOutput(const Shape& output_shape) const {
  if (bias != nullptr) {
    // The last dimension of an NHWC shape is its channels, and the bias needs one value for each.
    // Checking before the resize leaves the output untouched on a mismatch.
    VEXA_REQUIRE(bias->size() == output_shape.back(), "The bias ", bias->shape(),
                 " does not suit the output ", output_shape);
  }
  VEXA_RETURN_IF_ERROR(output->Resize(output_shape));
  // Padding could give an empty input a non-empty output, with nothing to compute it from. If both
  // are empty the call succeeds, and the caller has to skip its launch.
  VEXA_REQUIRE(input->size() > 0 || output->size() == 0, "The input is empty: ", input->shape());
  return VEXA_SUCCESS;
}

WindowGeometry ConvGeometry(const ConvOperands& conv, const WindowArgs& window) {
  const Tensor* filter = conv.filter;
  const index_t input_channels = conv.input->dim(3);
  // Dimension 1 of the filter is the input's channels in both filter layouts, so the depthwise
  // geometry can rely on this check too.
  VEXA_REQUIRE(filter->dim(1) == input_channels, filter->dim(1), " != ", input_channels);
  return CalcWindowGeometry(conv.input->shape(), DataFormat::NHWC, filter->shape(), window);
}

WindowGeometry DepthwiseGeometry(const ConvOperands& conv, const WindowArgs& window) {
  WindowGeometry geometry = ConvGeometry(conv, window);
  // Dimension 0 of a depthwise filter is the multiplier and not the output's channels, so these
  // are set here: a multiplier of 2 on 16 channels gives 32. The padding and the other dimensions
  // stay as computed.
  geometry.output_shape[3] = DepthwiseMultiplier(conv) * conv.filter->dim(1);
  return geometry;
}

BuildOptions WithMultiplier(BuildOptions options, const ConvOperands& conv) {
  const index_t multiplier = DepthwiseMultiplier(conv);
  return multiplier == 1 ? options : options.Define("MULTIPLIER", multiplier);
}

}  // namespace vexa::ops::opencl

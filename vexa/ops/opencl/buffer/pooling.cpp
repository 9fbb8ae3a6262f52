/*
 * Pools a buffer in two steps: the input's channels are filled up to a multiple of four, then the
 * pooling program runs over the output's pixels. The output's shape is read here and not set, so
 * it must be right before the call.
 */
#include "vexa/ops/opencl/buffer/pooling.h"

namespace vexa::ops::opencl::buffer {

VexaStatus PoolingKernel::Compute(OpContext* context, const Tensor* input,
                                  const PoolingWindow& window, Tensor* output) {
  const Nhwc in(input->shape()), out(output->shape());
  // An input of 6 channels is copied into 8, while one of 8 is used as it is. Height and width
  // stay, so the window's padding still goes to the kernel below.
  const index_t padded_channels = RoundUp(in.channels, 4);
  const Tensor* padded =
      pad_input_.Compute(context, input, {in.batch, in.height, in.width, padded_channels});
  const BuildOptions options = BuildOptions(input->dtype(), output->dtype())
                                   .DefineIf(window.type == PoolingType::AVG, "POOL_AVG");
  VEXA_RETURN_IF_ERROR(kernel_.Build(context, "pooling_buffer", "pooling",
                                     WithDilations(options, window.dilations)));
  const Launch launch = {.gws = out.pixel_grid(),
                         .lws = {4, 4, 4},
                         .tuning_key = PoolingTuningKey(out),
                         .output_buffer = output};
  // The kernel gets the padded channel count, because that is how far apart neighbouring pixels
  // now lie in the buffer.
  return kernel_.Run(context, launch, padded, in.height, in.width, padded_channels, out.height,
                     out.channels, window.padding.height / 2, window.padding.width / 2,
                     window.strides.height, window.strides.width, window.size.height,
                     window.size.width, output);
}

}  // namespace vexa::ops::opencl::buffer

/*
 * Joins images along their channels, into an output that the caller has sized. Two inputs are read
 * together by one launch, which can merge them inside a pixel. Any other number takes one launch
 * per input, each writing its own part of the output, and so each part must start on a whole
 * pixel.
 */
#include "vexa/ops/opencl/image/concat.h"

#include "vexa/ops/opencl/image/work_groups.h"

namespace vexa::ops::opencl::image {

VexaStatus ConcatKernel::Compute(OpContext* context, const std::vector<const Tensor*>& inputs,
                                 Tensor* output) {
  if (inputs.size() == 2) return ConcatChannel(context, inputs[0], inputs[1], output);
  return ConcatChannelMulti(context, inputs, output);
}

VexaStatus ConcatKernel::ConcatChannel(OpContext* context, const Tensor* input0,
                                       const Tensor* input1, Tensor* output) {
  // After 8 channels the second input starts at a fresh pixel. After 6 it starts in the middle of
  // one, so the program without DIVISIBLE_FOUR has to combine values of both inputs.
  const index_t channels0 = Nhwc(input0->shape()).channels;
  const DataType dt = CopyingType(*input0, *output);
  VEXA_RETURN_IF_ERROR(
      kernel_.Build(context, "concat", "concat_channel",
                    BuildOptions(dt).DefineIf(channels0 % 4 == 0, "DIVISIBLE_FOUR")));
  const Nhwc out(output->shape());
  const WorkSize gws = out.pixel_grid();
  return kernel_.Run(
      context, {gws, ConcatLocalWS(LimitsOf(kernel_), gws), ShapeKey("concat_opencl_kernel", out)},
      input0, input1, channels0, out.channels - channels0, output);
}

VexaStatus ConcatKernel::ConcatChannelMulti(OpContext* context,
                                            const std::vector<const Tensor*>& inputs,
                                            Tensor* output) {
  VEXA_RETURN_IF_ERROR(
      kernel_.Build(context, "concat", "concat_channel_multi", BuildOptions(DT_FLOAT)));
  index_t channels_before = 0;
  for (const Tensor* input : inputs) {
    // Inputs of 8, 4 and 3 channels start at pixels 0, 2 and 3. The sum is tested before each
    // launch but not after the last, which is why the last input may have any number of channels.
    VEXA_REQUIRE(channels_before % 4 == 0,
                 "Of more than two inputs, only the last may have channels that are no multiple of "
                 "4.");
    const Nhwc in(input->shape());
    // The grid is the input's, not the output's, since a launch fills only that input's share.
    const WorkSize gws = in.pixel_grid();
    VEXA_RETURN_IF_ERROR(kernel_.Run(context, {gws, ConcatLocalWS(LimitsOf(kernel_), gws)}, input,
                                     channels_before / 4, output));
    channels_before += in.channels;
  }
  return VEXA_SUCCESS;
}

}  // namespace vexa::ops::opencl::image

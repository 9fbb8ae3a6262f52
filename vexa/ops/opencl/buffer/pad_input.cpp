/*
 * Copies an NHWC tensor into a larger scratch buffer, or hands back the input itself when nothing
 * would change. The copy belongs to this object, and the next call that pads replaces it, so a
 * caller must be done with one result before asking for another.
 */
#include "vexa/ops/opencl/buffer/pad_input.h"

namespace vexa::ops::opencl::buffer {

const Tensor* PadInput::Compute(OpContext* context, const Tensor* input, const Shape& padded_shape,
                                index_t pad_top, index_t pad_left) {
  // The offsets are tested as well as the shape, because a shape can stay equal while its contents
  // shift.
  if (padded_shape == input->shape() && pad_top == 0 && pad_left == 0) return input;

  constexpr index_t kSlackBytes = 64;  // a kernel's last vector load may reach past the end
  const DataType dtype = input->dtype();
  // The memory is requested flat with the slack included, 16 more elements for a 4-byte type, and
  // only then given its real shape. Asking for the padded shape at once would leave no slack.
  padded_ = NewScratchTensor(context, dtype, GPU_BUFFER,
                             {ElementCount(padded_shape) + kSlackBytes / GetEnumTypeSize(dtype)});
  VEXA_THROW_IF_ERROR(padded_->Resize(padded_shape));

  const Nhwc in(input->shape());
  const Nhwc out(padded_shape);
  const Launch launch = {
      .gws = {out.channel_blocks() * out.width, out.height * in.batch},
      .lws = {8, 4},
      .tuning_key = Concat(ShapeKey("pad_input", in), out.height, out.width, out.channels),
      .output_buffer = padded_.get()};
  VEXA_THROW_IF_ERROR(
      kernel_.Build(context, "buffer_transform", "pad_input", BuildOptions(dtype, dtype)));
  VEXA_THROW_IF_ERROR(kernel_.Run(context, launch, input, in.height, in.width, in.channels,
                                  out.height, out.width, out.channels, pad_top, pad_left,
                                  padded_.get()));
  return padded_.get();
}

}  // namespace vexa::ops::opencl::buffer

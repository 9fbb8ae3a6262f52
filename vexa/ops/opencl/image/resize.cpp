/*
 * Resizes the height and width of an image in one launch of the program named at construction, and
 * keeps batch and channels. The caller's scales are used as given, not derived from the sizes,
 * except when the size does not change.
 */
#include "vexa/ops/opencl/image/resize.h"

#include "vexa/ops/opencl/image/work_groups.h"

namespace vexa::ops::opencl::image {

VexaStatus ResizeKernel::Compute(OpContext* context, const Tensor* input, HeightWidth out_size,
                                 Scales scales, Tensor* output) {
  const Nhwc in(input->shape());
  const Shape output_shape = {in.batch, out_size.height, out_size.width, in.channels};
  VEXA_RETURN_IF_ERROR(output->Resize(output_shape));
  // An empty input has no pixel to sample, so it is accepted only when the output is empty too.
  VEXA_REQUIRE(input->size() > 0 || output->size() == 0, "The input is empty: ", input->shape());

  // A resize to the same size is a copy, whatever the mode.
  const bool copies = out_size == HeightWidth{in.height, in.width};
  if (copies) scales = {1, 1};
  const auto mode = static_cast<index_t>(copies ? CoordinateMode::ASYMMETRIC : mode_);
  // The mode is added to a copy of the options, so the stored ones stay the same between calls.
  VEXA_RETURN_IF_ERROR(kernel_.Build(context, program_, program_ + "_nocache",
                                     BuildOptions(options_).Define("CT_MODE", mode)));
  const Nhwc out(output_shape);
  const WorkSize gws = out.pixel_grid();
  return kernel_.Run(context,
                     {gws, ResizeLocalWS(LimitsOf(kernel_), gws),
                      ShapeKey(Concat(program_, "opencl_kernel"), out)},
                     input, output, scales.height, scales.width, in.height, in.width,
                     out_size.height);
}

}  // namespace vexa::ops::opencl::image

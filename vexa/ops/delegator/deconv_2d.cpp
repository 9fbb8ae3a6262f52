/*
 * Prepares a transposed convolution, lets a kernel add it up, and crops the sum to the output's
 * size. `Compute` gives `DoCompute` a zeroed, uncropped target, which is the output itself if
 * nothing is cropped and scratch memory otherwise. `ScatterPlane` is the plain loop for one output
 * plane that a kernel can fall back on.
 */
#include "vexa/ops/delegator/deconv_2d.h"

#include <algorithm>

namespace vexa::ops::delegator {

VexaStatus Deconv2d::Compute(OpContext* context, const Tensor* input, const Tensor* filter,
                             const Shape& requested_shape, Tensor* output) {
  DeconvArgs args = args_;
  // Changes only the local copy, so one delegator can serve inputs of different channel counts.
  if (grouping_ == Grouping::kPerChannel) args.group = input->dim(1);
  const DeconvGeometry geometry = CalcDeconvShapeAndPadding(input->shape(), DataFormat::NCHW,
                                                            filter->shape(), args, requested_shape);
  VEXA_REQUIRE(input->dim(1) == filter->dim(1));
  const Shape& out_shape = geometry.output_shape;
  VEXA_RETURN_IF_ERROR(output->Resize(out_shape));
  if (output->size() == 0) return VEXA_SUCCESS;
  VEXA_REQUIRE(input->size() > 0, "The input is empty: ", input->shape());

  // A requested output may reach beyond all that the kernel touches; there it stays zero.
  const Planes<float> result = MutablePlanesOf(*output);
  const HeightWidth crop = geometry.out_pad;
  const Planes<float> full =
      crop == HeightWidth{}
          ? result
          : ScratchPlanes(context, result.batch, result.channels,
                          {result.height + crop.height, result.width + crop.width});
  // Kernels add to what is there, so old values would end up in the sums. The end pointer is the
  // plane after the last.
  std::fill(full.data, full.plane(full.plane_count()), 0.0f);
  DoCompute(context, {PlanesOf(*input), PlanesOf(*filter), full, args.strides, args.group});
  UnpadOutput(full, {crop.height / 2, crop.width / 2}, result);
  return VEXA_SUCCESS;
}

void Deconv2d::ScatterPlane(const Deconv2dComputeRecord& record, index_t slice, index_t oc) {
  const auto& [input, filter, output, strides, groups] = record;
  const index_t in_channels = record.in_channels_g();
  const float* in = record.Input(slice, 0);
  const float* all_weights = record.Weights(slice, oc, 0);
  float* out = record.Output(slice, oc);
  for (index_t y = 0; y < input.height; ++y) {
    for (index_t x = 0; x < input.width; ++x) {
      // At strides of 2 and an output width of 7, the input value at row 1, column 2 starts at 2 *
      // 7 + 4 = 18.
      float* patch = out + y * strides.height * output.width + x * strides.width;
      const float* weight = all_weights;
      // `weight` runs on from one input channel's kernel to the next, as these lie one after
      // another in the filter.
      for (index_t ic = 0; ic < in_channels; ++ic) {
        const float value = in[ic * input.image_size() + y * input.width + x];
        for (index_t ky = 0; ky < filter.height; ++ky) {
          for (index_t kx = 0; kx < filter.width; ++kx) {
            patch[ky * output.width + kx] += value * *weight++;
          }
        }
      }
    }
  }
}

}  // namespace vexa::ops::delegator

#include "vexa/ops/opencl/image/reduce.h"

#include "vexa/ops/common/axes.h"

namespace vexa::ops::opencl::image {
namespace {

constexpr index_t kTile = 16;  // pixels along each reduced axis, as in programs/reduce.cl

}  // namespace

ReduceKernel::ReduceKernel(ReduceType reduce_type, std::vector<int> axis)
    : reduce_type_(reduce_type) {
  for (int& entry : axis) entry = ResolveAxis(entry, 4);
  VEXA_REQUIRE(axis == kPixelAxes || axis == kChannelAxis, kUnsupported);
  VEXA_REQUIRE(reduce_type >= ReduceType::MEAN && reduce_type <= ReduceType::SUM, kUnsupported);
  over_pixels_ = axis == kPixelAxes;
}

VexaStatus ReduceKernel::Compute(OpContext* context, const Tensor* input, Tensor* output) {
  RequireRank(*input, 4, "input");
  VEXA_REQUIRE(input->size() > 0, "There are no elements to reduce.");
  const auto [batch, height, width, channels] = Nhwc(input->shape());
  const Shape output_shape =
      over_pixels_ ? Shape{batch, 1, 1, channels} : Shape{batch, height, width, 1};
  const index_t count = over_pixels_ ? height * width : channels;
  VEXA_RETURN_IF_ERROR(output->Resize(output_shape));
  VEXA_RETURN_IF_ERROR(kernel_.Build(
      context, "reduce", over_pixels_ ? "reduce_hw" : "reduce_c",
      BuildOptions(DT_FLOAT).Define("REDUCE_TYPE", static_cast<index_t>(reduce_type_))));

  // Partial results are float, since the sum behind a mean soon outgrows a half.
  std::unique_ptr<Tensor> partial;
  while (Shrunk(input->shape()) != output_shape) {
    auto next = NewScratchTensor(context, DT_FLOAT, GPU_IMAGE, Shrunk(input->shape()));
    VEXA_RETURN_IF_ERROR(RunPass(context, input, count, next.get()));
    partial = std::move(next);
    input = partial.get();
  }
  return RunPass(context, input, count, output);
}

Shape ReduceKernel::Shrunk(const Shape& shape) const {
  const Nhwc in(shape);
  if (over_pixels_) {
    return {in.batch, RoundUpDiv(in.height, kTile), RoundUpDiv(in.width, kTile), in.channels};
  }
  const index_t blocks = RoundUpDiv(in.channel_blocks(), kTile);
  return {in.batch, in.height, in.width, blocks == 1 ? 1 : 4 * blocks};
}

VexaStatus ReduceKernel::RunPass(OpContext* context, const Tensor* input, index_t count,
                                 Tensor* output) {
  const auto launch = [](std::string_view name, const WorkSize& gws) {
    return Launch{.gws = gws, .tuning_key = Concat(name, gws[0], gws[1], gws[2])};
  };
  const Nhwc in(input->shape()), out(output->shape());
  if (over_pixels_) {
    const WorkSize gws = {out.width, out.height, out.channel_blocks() * out.batch};
    return kernel_.Run(context, launch("reduce_hw_opencl_kernel", gws), input, in.height, in.width,
                       in.channels, count, output);
  }
  return kernel_.Run(context, launch("reduce_c_opencl_kernel", out.pixel_grid()), input,
                     in.channels, count, output);
}

}  // namespace vexa::ops::opencl::image

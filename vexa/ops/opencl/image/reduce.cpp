/*
 * Reduces axes of an image in repeated passes over tiles of 16. The constructor splits the axes
 * into a pixel stage and a channel stage, and Compute runs them in that order, with a scratch
 * image between them if both exist. RunStage repeats RunPass until the output's shape is reached,
 * so the output must be sized before a stage starts. Partial results live in scratch images, and
 * just the last pass writes the stage's output.
 */
#include "vexa/ops/opencl/image/reduce.h"

#include "vexa/ops/common/axes.h"

namespace vexa::ops::opencl::image {
namespace {

using Axes = ReduceKernel::Axes;

constexpr index_t kTile = 16;  // along each reduced axis, as in programs/reduce.cl
constexpr Axes kHeightAndWidth = {false, true, true, false};
constexpr Axes kChannels = {false, false, false, true};

// Height alone, or batch with width, falls through to the general kernel.
const char* KernelName(const Axes& axes) {
  if (axes == kHeightAndWidth) return "reduce_hw";
  return axes == kChannels ? "reduce_c" : "reduce_nhw";
}

// The shape with extent 1 along the axes.
Shape Reduced(const Axes& axes, Shape shape) {
  for (size_t i = 0; i < axes.size(); ++i) {
    if (axes[i]) shape[i] = 1;
  }
  return shape;
}

// The values that reducing the axes makes one.
index_t ReducedCount(const Axes& axes, const Shape& shape) {
  index_t count = 1;
  for (size_t i = 0; i < axes.size(); ++i) {
    if (axes[i]) count *= shape[i];
  }
  return count;
}

// What one pass makes of a shape. A pass over the channels keeps their partial results in lanes,
// until one pixel holds them all.
Shape Shrunk(const Axes& axes, Shape shape) {
  if (axes == kChannels) {
    // 100 channels are 25 blocks, which one pass turns into 2 blocks, or 8 channels. The next pass
    // leaves one block, recorded as extent 1 so that it equals the final shape.
    const index_t blocks = RoundUpDiv(Nhwc(shape).channel_blocks(), kTile);
    shape[3] = blocks == 1 ? 1 : 4 * blocks;
    return shape;
  }
  for (size_t i = 0; i < axes.size(); ++i) {
    // An extent of 100 becomes 7 and then 1, where it stays.
    if (axes[i]) shape[i] = RoundUpDiv(shape[i], kTile);
  }
  return shape;
}

}  // namespace

ReduceKernel::ReduceKernel(ReduceType reduce_type, const std::vector<int>& axis)
    : reduce_type_(reduce_type) {
  Axes reduced = {};
  if (axis.empty()) reduced.fill(true);
  for (const int entry : axis) {
    VEXA_REQUIRE(entry > -4 && entry < 4, "Axis is over range.");
    // -1 marks the channels, and a repeated axis changes nothing.
    reduced[ResolveAxis(entry, 4)] = true;
  }
  VEXA_REQUIRE(reduce_type >= ReduceType::MEAN && reduce_type <= ReduceType::SUM,
               "Unknown reduce type: ", static_cast<int32_t>(reduce_type));
  // Every reduction is the same done axis by axis, even a mean, since its groups are all as large.
  if (const Axes pixels = {reduced[0], reduced[1], reduced[2], false}; pixels != Axes{}) {
    pixels_.emplace(pixels);
  }
  if (reduced[3]) channels_.emplace(kChannels);
}

VexaStatus ReduceKernel::Compute(OpContext* context, const Tensor* input, Tensor* output) {
  RequireRank(*input, 4, "input");
  // An extent of 0 would stay 0 in Shrunk and never reach the 1 of the output, so the loop in
  // RunStage would not end.
  VEXA_REQUIRE(input->size() > 0, "There are no elements to reduce.");
  // The constructor marks at least one axis, so without a channel stage there is a pixel stage.
  if (!channels_) {
    VEXA_RETURN_IF_ERROR(output->Resize(Reduced(pixels_->axes, input->shape())));
    return RunStage(context, *pixels_, input, output);
  }
  std::unique_ptr<Tensor> pixels_reduced;
  if (pixels_) {
    // Partial results are float, since the sum behind a mean soon outgrows a half.
    pixels_reduced =
        NewScratchTensor(context, DT_FLOAT, GPU_IMAGE, Reduced(pixels_->axes, input->shape()));
    VEXA_RETURN_IF_ERROR(RunStage(context, *pixels_, input, pixels_reduced.get()));
    // From here on the channel stage sees the scratch image as its input.
    input = pixels_reduced.get();
  }
  VEXA_RETURN_IF_ERROR(output->Resize(Reduced(kChannels, input->shape())));
  return RunStage(context, *channels_, input, output);
}

VexaStatus ReduceKernel::RunStage(OpContext* context, Stage& stage, const Tensor* input,
                                  Tensor* output) {
  VEXA_RETURN_IF_ERROR(stage.kernel.Build(
      context, "reduce", KernelName(stage.axes),
      BuildOptions(DT_FLOAT).Define("REDUCE_TYPE", static_cast<index_t>(reduce_type_))));
  // Taken before the loop, since later inputs are partial results with smaller extents.
  const index_t count = ReducedCount(stage.axes, input->shape());
  std::unique_ptr<Tensor> partial;
  // Loops while one more pass would still miss the output's shape. A height of 300 goes to 19 and
  // 2 in scratch images, and the pass after the loop makes it 1. An extent that is already 1 still
  // gets that one pass.
  while (Shrunk(stage.axes, input->shape()) != output->shape()) {
    auto next = NewScratchTensor(context, DT_FLOAT, GPU_IMAGE, Shrunk(stage.axes, input->shape()));
    VEXA_RETURN_IF_ERROR(RunPass(context, stage, input, count, next.get()));
    // The older partial result is released only now, after the pass that reads it was launched.
    partial = std::move(next);
    input = partial.get();
  }
  return RunPass(context, stage, input, count, output);
}

VexaStatus ReduceKernel::RunPass(OpContext* context, Stage& stage, const Tensor* input,
                                 index_t count, Tensor* output) {
  const auto launch = [](std::string_view name, const WorkSize& gws) {
    return Launch{.gws = gws, .tuning_key = Concat(name, gws[0], gws[1], gws[2])};
  };
  const Nhwc in(input->shape()), out(output->shape());
  if (stage.axes == kChannels) {
    return stage.kernel.Run(context, launch("reduce_c_opencl_kernel", out.pixel_grid()), input,
                            in.channels, count, output);
  }
  const WorkSize gws = {out.width, out.height, out.channel_blocks() * out.batch};
  if (stage.axes == kHeightAndWidth) {
    return stage.kernel.Run(context, launch("reduce_hw_opencl_kernel", gws), input, in.height,
                            in.width, in.channels, count, output);
  }
  // An axis that is not reduced gets a tile of 1, so its extent is kept.
  const auto tile = [&stage](int axis) { return stage.axes[axis] ? kTile : 1; };
  const Launch general = {.gws = gws,
                          .tuning_key = Concat("reduce_nhw_opencl_kernel", gws[0], gws[1], gws[2],
                                               tile(0), tile(1), tile(2))};
  // The general kernel gets the real count just on the pass that brings every reduced axis to 1,
  // and 1 before that. The other two kernels get the count on each pass.
  const bool is_last = ReducedCount(stage.axes, output->shape()) == 1;
  return stage.kernel.Run(context, general, input, in.batch, in.height, in.width, in.channels,
                          tile(0), tile(1), tile(2), is_last ? count : 1, output);
}

}  // namespace vexa::ops::opencl::image

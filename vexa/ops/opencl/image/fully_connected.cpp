/*
 * Computes a fully connected layer in one launch, where several work items share the sum behind
 * each output pixel. Compute builds the kernel first, because the group shape is worked out from
 * that kernel's limits, and the local memory from the group shape.
 */
#include "vexa/ops/opencl/image/fully_connected.h"

#include <algorithm>

namespace vexa::ops::opencl::image {
namespace {

constexpr index_t kLanes = 4;

}  // namespace

// On Adreno the items that share an output pixel make exactly one wave.
index_t FullyConnectedKernel::SlicesPerSum() const {
  constexpr index_t kDefaultSlices = 8;
  const index_t wave = kernel_.gpu_type() == GPUType::QUALCOMM_ADRENO ? kernel_.wave_size() : 0;
  // A wave of 64 asks for 64 / 4 = 16 slices.
  const index_t wanted = wave >= kLanes ? wave / kLanes : kDefaultSlices;
  // The group limit may force fewer: 32 items allow only 8 slices.
  return std::clamp<index_t>(kernel_.max_work_group_size() / kLanes, 1, wanted);
}

VexaStatus FullyConnectedKernel::Compute(OpContext* context, const ConvOperands& layer) {
  const Nhwc in(layer.input->shape());
  const index_t units = layer.filter->dim(0);
  VEXA_RETURN_IF_ERROR(layer.ResizeOutput({in.batch, 1, 1, units}));
  VEXA_RETURN_IF_ERROR(
      kernel_.Build(context, "fully_connected", "fully_connected_width", layer.ImageOptions()));

  const index_t slices = SlicesPerSum();
  // The rest of the group limit goes to further pixels: 256 / (4 * 16) = 4.
  const index_t pixels_per_group =
      std::max<index_t>(kernel_.max_work_group_size() / (kLanes * slices), 1);
  // One float for each work item of a group.
  const LocalMemory partial_sums = {kLanes * slices * pixels_per_group * index_t{sizeof(float)}};
  return kernel_.Run(context,
                     {.gws = {kLanes, slices, RoundUpDiv4(units) * in.batch},
                      .lws = {kLanes, slices, pixels_per_group}},
                     layer.input, layer.filter, layer.bias, layer.output, partial_sums, in.height,
                     in.width, in.channel_blocks(), units, layer.activation.limit,
                     layer.activation.coefficient);
}

}  // namespace vexa::ops::opencl::image

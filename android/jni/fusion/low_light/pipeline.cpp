/*
 * Fuses three low-light frames into one 8-bit luma and its matching chroma. The luma planes are
 * cleaned first, and the weight curves are then chosen from the cleaned reference. Those curves
 * steer the luma fusion and then the chroma fusion, which also reads the finished luma and so has
 * to come second.
 */
#include "fusion/low_light/pipeline.h"

#include "finish/denoise.h"
#include "fusion/low_light/stages.h"
#include "fusion/statistics/thumbnails.h"
#include "gpu/opencl_resource.h"
#include "gpu/ops/filters.h"
#include "support/check.h"
#include "support/log.h"

namespace qohdr {
namespace low_light {
namespace {

// A front camera's sensor is noisy in every frame, any camera's in the dark one. Takes the luma
// planes out of `state`.
SharedImages cleaned_frames(MergeState& state) {
  constexpr float kFrontStrength = 4;
  SharedImages frames = std::exchange(state.y_images, {});
  if (state.is_front()) {
    for (const SharedImage& y : frames) ocl_denoise(*y, *y, nullptr, kFrontStrength);
  }
  // The blur is written to a new image, and only the list entry is switched to it, so no pixel is
  // read after being overwritten.
  const SharedImage blurred = make_cli_like(*frames[kDark]);
  ocl_gaussianBlur3(*frames[kDark], *blurred);
  frames[kDark] = blurred;
  return frames;
}

float clipped_share(const SharedPyramid& reference) {
  constexpr int kLevel = 2;
  constexpr int kClipped = 250;
  // The comparison is strict: level 251 counts as clipped, 250 does not.
  const float ev0_exposure_area = share_of(reference[kLevel]->to_mat() > kClipped);
  HDR_LOGD("ev0_exposure_area: %f", ev0_exposure_area);
  return ev0_exposure_area;
}

}  // namespace
}  // namespace low_light

SharedImage oclMerge_normalize_ll_v2(MergeState& state) {
  using namespace low_light;
  const OpenclResource& opencl = OpenclResource::instance();
  opencl.print_gpu_mem_pool("begin merge");
  state.require_frame_count(3);
  state.require_reference(kReference);
  // With kChromaLevels at 4, this demands pyr_levels of 5 or more.
  QO_ASSERT(state.pyr_levels > kChromaLevels);
  HDR_LOGW(kLogLevelDebug, "start!!!!\n");

  SharedImages frames = cleaned_frames(state);
  opencl.print_gpu_mem_pool("before build");
  SharedPyramids pyramids = gaussian_pyramids(std::exchange(frames, {}), state.pyr_levels);
  // Measured before fuse_luma, which gives up the pyramid level that clipped_share reads.
  const Curves curves =
      build_weight_curves(state.hdrargs, state.exposures, clipped_share(pyramids[state.reference]));

  const SharedImage luma = fuse_luma(state, pyramids, curves);
  opencl.print_gpu_mem_pool("after fameng");
  state.deliver_chroma(fuse_chroma(state, pyramids, curves, *luma));
  opencl.print_gpu_mem_pool("after uv merge");

  pyramids.clear();
  opencl.print_gpu_mem_pool("finish all");
  HDR_LOGW(kLogLevelDebug, "end!!!!\n");
  return luma;
}

}  // namespace qohdr

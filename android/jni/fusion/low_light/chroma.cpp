/*
 * Merges the frames' chroma with weights taken from half-size luma and from the chroma itself. U
 * and V are split, fused separately through pyramids with the same weights, and joined again into
 * one 8-bit plane, adjusted with the help of the fused luma. The luma must therefore be finished
 * first.
 */
#include "fusion/curves/tone_lut.h"
#include "fusion/low_light/stages.h"
#include "fusion/stages/weighted_merge.h"
#include "gpu/ops/layout.h"
#include "gpu/ops/low_light_chroma.h"

namespace qohdr::low_light {
namespace {

SharedImages one_plane_per_frame(const MergeState& state, int type) {
  SharedImages planes;
  for (const SharedImage& uv : state.uv_images) planes.push_back(make_cli(uv->dims(), type));
  return planes;
}

// Half float.
ClImage fuse_channel(const SharedImages& planes, const SharedImages& weights) {
  Levels blended;
  for (const SharedImage& level :
       mergeGaussianPyr(gaussian_pyramids(planes, kChromaLevels), weights, 0)) {
    // Moves the image out of its shared handle, which is left hollow; nothing else may use these
    // levels.
    blended.push_back(std::move(*level));
  }
  oclMergeLaplacePyr(blended);
  return std::move(blended[0]);
}

}  // namespace

ClImage fuse_chroma(const MergeState& state, const SharedPyramids& pyramids, const Curves& curves,
                    const ClImage& fused_luma) {
  // These start without content: the call below fills one weight map per frame.
  const SharedImages weights = one_plane_per_frame(state, kHalf);
  oclGetWeight_3s_uv_ll(level_of(pyramids, 1), state.uv_images, *weights[kDark],
                        *weights[state.reference], *weights[kBright], make_lut(curves.uv_lut0),
                        !state.faces.empty());

  const SharedImages u = one_plane_per_frame(state, CV_8UC1);
  const SharedImages v = one_plane_per_frame(state, CV_8UC1);
  for (size_t i = 0; i < u.size(); ++i) ocl_splitUV(*state.uv_images[i], *u[i], *v[i]);

  ClImage merged_chroma(u[0]->dims(), CV_8UC2);
  ocl_adjuv(fuse_channel(u, weights), fuse_channel(v, weights), fused_luma, *pyramids[kDark][0],
            merged_chroma, *weights[kDark]);
  return merged_chroma;
}

}  // namespace qohdr::low_light

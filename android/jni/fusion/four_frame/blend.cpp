/*
 * Blends the four luma planes into one half-size image by way of Laplacian pyramids. The levels
 * below kWeightLevel are weighted directly through curves and the two dark masks, the coarser ones
 * through weight maps that are computed once and reduced step by step. The luma planes leave
 * `state` here, so whatever changes them, such as brighten_before_fusion(), has to run first. The
 * returned blend keeps the pyramids and masks that the later steps read.
 */
#include "fusion/four_frame/blend.h"

#include <algorithm>
#include <opencv2/ximgproc/edge_filter.hpp>
#include <utility>

#include "fusion/collapse/two_pass_driver.h"
#include "fusion/stages/fusion_dump.h"
#include "fusion/statistics/thumbnails.h"
#include "gpu/ops/weight_maps.h"
#include "gpu/ops/weight_sums.h"
#include "gpu/ops/weighted_add.h"
#include "support/log.h"

namespace qohdr::four_frame {
namespace {

// Index 0 of a weight pyramid stands for this level of the luma pyramids, so index 2 there is
// level 5.
constexpr int kWeightLevel = 3;

// One curve per frame, in the order kM18 to kBright. In this phase they weigh level 1 alone; level
// 2 already takes the scene's curves.
FrameLuts make_level_luts(bool m10_top_dark) {
  const CurveTable upper_bell = floored(bell_curve(148, kSpreadOfSigma36));
  return FrameLuts({m10_top_dark ? CurveTable{} : upper_bell, upper_bell, upper_bell,
                    floored(bell_curve(128, kSpreadOfSigma36))});
}

SharedPyramids make_weight_pyramids(const HalfSizeBlend& blend, const FrameLuts& luts,
                                    const cv::Mat& face_mask, int pyr_levels) {
  const ClImage faces = face_mask.empty() ? ClImage() : ClImage(face_confidence(face_mask));
  const SharedImages masks = {blend.dark_mask_pyramid.at(kWeightLevel),
                              blend.dark_mask_pyramid_1.at(kWeightLevel)};
  const SharedImages weights =
      oclGetWeight_4s_mask_sort(level_of(blend.luma_pyramids, kWeightLevel), faces, masks, luts, 1);
  // With 8 pyramid levels this gives 5 maps per frame, for levels 3 to 7.
  return gaussian_pyramids(weights, pyr_levels - kWeightLevel);
}

void smooth(ClImage& weight) {
  constexpr int kRadius = 4;
  constexpr double kEpsilon = 637.5;
  const cv::Mat values = weight.to_mat();
  cv::Mat smoothed;
  // The weight is its own guide: small ripples flatten, while steps whose variance is far above
  // kEpsilon stay sharp.
  cv::ximgproc::guidedFilter(values, values, smoothed, kRadius, kEpsilon);
  weight.create_16f_copy_mat(smoothed);
}

// In a dark scene sharp weights show as glows; the darker it is, the finer the levels smoothed.
void smooth_weights(const SharedPyramids& weight_pyramids, const Scene& scene, int pyr_levels) {
  constexpr double kDarkScene = 0.15;
  if (scene.ev0_dark_area <= kDarkScene && !scene.m10_top_dark) return;
  // A dark share of 0.25 gives 2.5, cut to index 2; from a share of 0.5 on, smoothing starts at
  // index 0.
  const int first = static_cast<int>(std::max(5 - 10 * scene.ev0_dark_area, 0.0f));
  // Leaves out the coarsest map: with 8 levels the maps are 0 to 4 and the last one smoothed is 3.
  // If `first` lies beyond it, nothing is smoothed.
  const int last = pyr_levels - kWeightLevel - 2;
  for (int guided_layer = first; guided_layer <= last; ++guided_layer) {
    HDR_LOGD("guided_layer: %d", guided_layer);
    for (const int frame : {kM10, kReference, kBright})
      smooth(*weight_pyramids[frame][guided_layer]);
    // The three maps were filtered one by one and the darkest frame's not at all, so the weights
    // of a pixel no longer add up as before.
    Normalize_weight(weight_pyramids, guided_layer);
  }
}

}  // namespace

HalfSizeBlend fuse_exposure_pyramids(MergeState& state, const Scene& scene,
                                     Face_relate_para& face_para) {
  HDR_PRINT("dark mask size %zu\n", state.dark_masks.size());
  // Must be taken before the std::exchange below, which leaves state.y_images empty.
  const SharedImage bright = state.y_images[kBright];
  HalfSizeBlend blend{
      .luma_pyramids = gaussian_pyramids(std::exchange(state.y_images, {}), state.pyr_levels),
      .last_frame = bright,
      .level_luts = make_level_luts(scene.m10_top_dark),
      .dark_mask_pyramid = oclBuildGaussianPyr(state.upload_dark_mask(kM18), state.pyr_levels),
      .dark_mask_pyramid_1 = oclBuildGaussianPyr(state.upload_dark_mask(kM10), state.pyr_levels)};
  const SharedPyramids& pyramids = blend.luma_pyramids;

  const FrameLuts luts(build_weight_curves(scene));
  const SharedPyramids weight_pyramids =
      make_weight_pyramids(blend, luts, state.faces.mask, state.pyr_levels);
  smooth_weights(weight_pyramids, scene, state.pyr_levels);

  // Blending starts at level 1, so element 0 of the result has half the size of the frames.
  const SharedImages fused_pyramid = blend_levels(pyramids[0], 1, [&](int level, ClImage& fused) {
    if (level < kWeightLevel) {
      ocl_Laplace_weighted_add_4s_2mask(level, pyramids, blend.dark_mask_pyramid,
                                        blend.dark_mask_pyramid_1, fused,
                                        level == 1 ? blend.level_luts : luts, 1);
    } else {
      constexpr bool kByOwnLevel = false;
      ocl_Laplace_weighted_add_4s_uplayer(level, pyramids, fused, luts, weight_pyramids,
                                          kWeightLevel, 1, kByOwnLevel);
    }
  });
  oclMergeLaplacePyr_y_blend_Q4V(fused_pyramid, REAR_CAMERA, pyramids[kM18], pyramids[kM18],
                                 pyramids[kM10], pyramids[kBright], pyramids[state.reference],
                                 state.faces.mask, face_para, state.dark_mask(kM18), scene,
                                 state.debug_info);
  blend.result_image = fused_pyramid[0];
  dump_cli_jpg_if_enabled(*blend.result_image, "COLLAPSED_Y");
  return blend;
}

}  // namespace qohdr::four_frame

/*
 * Blends the rear camera's luma from four frames: the three captured ones and a brightened copy of
 * the dark one. Control starts in brighten_before_fusion(), which moves the luma planes out of the
 * state and lines them up from dark to bright. fuse_exposure_pyramids() takes that list, measures
 * how far the dark frame dominates, builds the pyramids and blends them from level 1 up. The
 * collapse then leaves the finished luma in level 0 of the fused pyramid. The unlifted bright
 * frame and the finest base travel beside the pyramids, because the finest detail needs both.
 */
#include <utility>

#include "fusion/collapse/blend_driver.h"
#include "fusion/collapse/level_steps.h"
#include "fusion/curves/tone_lut.h"
#include "fusion/stages/fusion_dump.h"
#include "fusion/statistics/thumbnails.h"
#include "fusion/three_frame/rear.h"
#include "gpu/ops/convert.h"
#include "gpu/ops/levels.h"
#include "gpu/ops/weight_maps.h"
#include "gpu/ops/weighted_add.h"
#include "support/exposure_reports.h"
#include "support/log.h"

namespace qohdr::three_frame {
namespace {

// The weights of the finest levels: the dark frames count only where they are well exposed.
FrameLuts make_level_luts(bool more_ev_plus) {
  const CurveTable upper_bell = bell_curve(148, kSpreadOfSigma36);
  const CurveTable mid_bell = bell_curve(128, kSpreadOfSigma36);
  const CurveTable W_LEVEL_A = floored(upper_bell);
  const CurveTable W_LEVEL_B = floored(upper_bell, 0.5f);
  // With `more_ev_plus` the third table narrows from a plateau over 70 to 190 to the bell round
  // 128, and the fourth moves from that bell to a falling curve.
  const CurveTable W_LEVEL_C = floored(more_ev_plus ? mid_bell : stepped_plateau_curve(70, 190));
  const CurveTable W_LEVEL_D =
      floored(more_ev_plus ? falling_curve(128, kSpreadOfSigma36) : mid_bell);
  return FrameLuts({W_LEVEL_A, W_LEVEL_B, W_LEVEL_C, W_LEVEL_D});
}

// The share of the picture that the largest region which comes almost wholly from the dark frame
// covers, weighed at an eighth of the frames' size.
float largest_dark_frame_region(const MergeState& state, const SharedImages& frames,
                                const FrameLuts& luts) {
  constexpr int kStep = 8;
  // Weights are scaled by 255 first, so this asks for about 70%: a weight of 0.71 becomes 181 and
  // counts, one of 0.69 becomes 176 and does not.
  constexpr int kDominantWeight = 179;  // of 255
  SharedImages masks;
  for (const cv::Mat& mask : state.dark_masks) {
    // A missing mask keeps its place as a null pointer, so that the later masks do not shift to
    // another frame. The size has to match the kStep that the weighing is given below.
    masks.push_back(mask.empty() ? nullptr
                                 : make_cli_copy(resampled(mask, state.img_size / kStep)));
  }
  const SharedImages weights = oclGetWeight_4s_mask_sort(frames, {}, masks, luts, kStep);
  for (const SharedImage& weight : weights) {
    HDR_PRINT("width: %d    height: %d\n", state.img_size.width, state.img_size.height);
    HDR_PRINT("max_width: %d    max_height: %d\n", weight->width, weight->height);
  }
  return largest_blob_share(ocl_converted(*weights[kDark], CV_8U, 255).to_mat() >= kDominantWeight);
}

// From level 1 on. Every level is weighed by its own pixels. The first level also keeps in
// `finest_base` the level that its frames' detail stood on, so that the collapse adds its shadows
// in proportion to the base they get.
SharedImages blend_pyramids(const RearBlend& blend, const FrameLuts& luts, bool more_ev_plus,
                            float scale_34, const ExposureReports& exposures,
                            SharedImage& finest_base) {
  const SharedPyramids& pyramids = blend.luma_pyramids;
  const SharedPyramid& mask = blend.dark_mask_pyramid;
  HDR_PRINT("-------Begin normal hdr pyr -------\n");
  HDR_LOGD("more_ev_plus: %d exposure_time_ev0: %f    ev_plus_gain: %f", more_ev_plus,
           static_cast<double>(exposures.exposure_time[0]), exposures.linear_gain[2]);
  // The callback picks one of three blends: the coarsest level first, then level 1, then those
  // between. If level 1 is also the coarsest, the first case wins and `finest_base` stays null.
  return blend_levels(pyramids[kDark], 1, [&](int level, ClImage& fused) {
    const float scale = level == 3 || level == 4 ? scale_34 : 1;
    HDR_LOGD("------scale %f, lvl %d ------", scale, level);
    // An empty slot after a level marks it as the coarsest, so the pyramid must have a slot there
    // to read.
    if (!pyramids[kDark][level + 1]) {
      ocl_Laplace_weighted_add_4s(level, pyramids, fused, luts, scale);
    } else if (level == 1) {
      finest_base = make_cli(fused.dims(), kHalf);
      // The finest detail comes from `last_frame`, the bright frame without its lift, as level 0
      // of that frame's pyramid has been dropped. This level uses `level_luts` whatever
      // `more_ev_plus` says; the levels between use them only when it is set.
      ocl_Laplace_weighted_add_4s_1mask_ev6(level, pyramids, blend.last_frame, mask, fused,
                                            blend.level_luts, scale, finest_base.get());
    } else {
      ocl_Laplace_weighted_add_4s_2mask(level, pyramids, mask, mask, fused,
                                        more_ev_plus ? blend.level_luts : luts, scale);
    }
  });
}

}  // namespace

RearFrames brighten_before_fusion(MergeState& state, const Scene& scene) {
  constexpr double kMinClippedForLift = 0.05;
  // Leaves the state without luma planes, so this can run only once for a capture, and later
  // stages must take them from the returned frames.
  const SharedImages y = std::exchange(state.y_images, {});
  const SharedImage mul_new_ev = make_cli_like(*y[kDark]);
  // The gain is still 1, a plain copy, unless analyse_clipping() has set it. At 1.6 a dark level
  // of 100 becomes 160.
  ocl_scale_sat(*y[kDark], *mul_new_ev, scene.extra_frame_gain);

  // kDark still finds the dark frame in this list, but kMiddle and kBright no longer fit: the
  // reference is now at 2 and the bright frame at 3.
  RearFrames frames{.luma = {y[kDark], mul_new_ev, y[state.reference], y[kBright]},
                    .unbrightened_last_frame = y[kBright],
                    .lift = plan_last_frame_lift(state),
                    .is_lifted = scene.ev0_expo_area >= kMinClippedForLift && scene.first_ev == 0};
  if (frames.is_lifted) {
    // The lift goes into a new image because `unbrightened_last_frame` shares the old one and must
    // stay as captured.
    frames.luma.back() = make_cli_like(*y[kBright]);
    apply_lift(frames.lift, *y[kBright], *frames.luma.back(), *state.uv_images[kBright],
               state.debug_info);
  }
  return frames;
}

RearBlend fuse_exposure_pyramids(const MergeState& state, const Scene& scene,
                                 const WeightCurves& curves, RearFrames frames,
                                 Face_relate_para& face_para) {
  const FrameLuts luts({curves.W_BRIGHT, curves.W_UPPER, curves.W_CENTRE, curves.W_DARK});
  const bool more_ev_plus = scene.tuning.more_ev_plus();

  RearBlend blend;
  // Has to come before the pyramids are built, which empties `frames.luma`.
  blend.max_wei_area = largest_dark_frame_region(state, frames.luma, luts);
  blend.luma_pyramids = gaussian_pyramids(std::exchange(frames.luma, {}), state.pyr_levels);
  blend.luma_pyramids.back()[0].reset();  // the lifted frame's noise stays out of the finest level
  blend.last_frame = frames.unbrightened_last_frame;
  blend.level_luts = make_level_luts(more_ev_plus);
  blend.dark_mask_pyramid = oclBuildGaussianPyr(state.upload_dark_mask(0), state.pyr_levels);
  blend.dark_mask_pyramid_1 = blend.dark_mask_pyramid;

  // A lift that was planned but not applied is still owed to the detail: a `lighten_level` of 0.3
  // gives 1.3 here, while a frame already lifted gives 1.
  const float pending_gain = frames.is_lifted ? 1 : 1 + frames.lift.lighten_level;
  HDR_PRINT("ret_y_level: %d\n", state.pyr_levels);
  SharedImage finest_base;
  const SharedImages fused_pyramid = blend_pyramids(
      blend, luts, more_ev_plus, lifted_detail_scale(pending_gain, frames.lift.lighten_extra),
      state.exposures, finest_base);

  const SharedPyramids& pyramids = blend.luma_pyramids;
  // When two frames are darker than the reference, the last one is no bright frame, so the
  // reference stands in for it.
  const SharedPyramid& brightest =
      two_frames_are_darker(state.exposures) ? pyramids[RearBlend::kReference] : pyramids.back();
  // Reads level 1, since level 0 of the last pyramid may have been reset above.
  blend.brightest_nearby = brightest_nearby(*brightest[1]);
  oclMergeLaplacePyr_y_blend(fused_pyramid, REAR_CAMERA, pyramids[kDark],
                             pyramids[RearBlend::kReference], pyramids.back(),
                             blend.dark_mask_pyramid, state.faces.mask, scene, face_para, true,
                             true, state.debug_info, {finest_base}, blend.brightest_nearby.get());
  // Valid only after the collapse: the blend starts at level 1 and leaves level 0 to it.
  blend.result_image = fused_pyramid[0];
  dump_cli_if_enabled(*blend.result_image, "COLLAPSED_Y", "1_cli_dst_y");
  return blend;
}

}  // namespace qohdr::three_frame

#include "fusion/flash/pipeline.h"

#include <algorithm>

#include "fusion/collapse/flash_driver.h"
#include "fusion/curves/tone_lut.h"
#include "fusion/dehalo/dehalo.h"
#include "fusion/stages/chroma_merge.h"
#include "fusion/stages/held_highlights.h"
#include "fusion/stages/lift.h"
#include "fusion/stages/pyramid_blend.h"
#include "fusion/stages/weight_curves.h"
#include "gpu/ops/levels.h"
#include "gpu/ops/weight_maps.h"
#include "gpu/ops/weighted_add.h"
#include "support/check.h"
#include "support/log.h"

namespace qohdr {
namespace flash {
namespace {

constexpr int kWeightLevel = 3;

bool is_ev6_brighten(const MergeState& state) { return state.hdrargs.ev_pos_value == 0; }

void log_entry(const MergeState& state) {
  HDR_LOGD("flash is_ev6_brighten %d, hdrargs.ev_pos_value %d", is_ev6_brighten(state),
           state.hdrargs.ev_pos_value);
  HDR_LOGD("Is ExtraP %d %d", state.ExtraP(), state.camera_id());
  HDR_LOGD("isSeTrigger %d %d", state.hdrargs.isSeTrigger, state.camera_id());
  state.log_frames();
  HDR_LOGD("flash width,%d, height,%d", state.img_size.width, state.img_size.height);
  HDR_LOGW(kLogLevelDebug, "start!!!!\n");
}

// A bright frame only one stop above the reference is raised until it opens the shadows.
void brighten_for_ev6(MergeState& state) {
  constexpr int kShadow = 64;
  constexpr float kTargetLevel = 56;
  constexpr float kMaxGain = 1.5f;
  HDR_LOGD("flash: brighten for ev6 *");
  const float xx_ev6 = cv::mean(state.luma_quarter(2) & (state.luma_quarter(1) < kShadow))[0];
  const float ratio1 = xx_ev6 > 0 ? std::clamp(kTargetLevel / xx_ev6, 1.0f, kMaxGain) : kMaxGain;
  ocl_scale_sat(*state.y_images[2], *state.y_images[2], ratio1);
  HDR_LOGD("flash: xx_ev6, %f, ratio1, %f", xx_ev6, ratio1);
}

void brighten_before_fusion(MergeState& state) {
  if (state.hdrargs.isSeTrigger) {
    ocl_scale_uv_sat(*state.uv_images[2], *state.uv_images[2], 1.2f, 1.18f);
    return;
  }
  const Lift lift = plan_lift({.darkest = state.luma_quarter(0),
                               .reference = state.luma_quarter(state.reference),
                               .shadows = state.luma_quarter(2),
                               .brightness = state.luma_quarter(1),
                               .lux_index = state.lux_index,
                               .camera_id = state.camera_id(),
                               .has_face = !state.faces.empty(),
                               .ev_step = state.ev_step},
                              state.debug_info);
  state.y_images[3] = make_cli_like(*state.y_images[2]);
  apply_lift(lift, *state.y_images[2], *state.y_images[3], *state.uv_images[3], state.debug_info);
  if (is_ev6_brighten(state)) brighten_for_ev6(state);
}

FrameLuts make_luma_luts(const WeightCurves& curves, bool isSeTrigger) {
  const CurveTable W_ZERO_FLASH = {};
  if (isSeTrigger)
    return FrameLuts({curves.W_BRIGHT, curves.W_UPPER, curves.W_CENTRE, W_ZERO_FLASH});
  return FrameLuts({curves.W_BRIGHT, curves.W_CENTRE, curves.W_DARK, W_ZERO_FLASH});
}

// From kWeightLevel on.
SharedPyramids make_weight_pyramids(const MergeState& state, const FrameLuts& luts) {
  SharedImages weights =
      oclGetWeight_4s_mask(state.y_images, state.y_images[3], state.upload_dark_masks(), luts);
  for (SharedImage& weight : weights) {
    for (int level = 0; level < kWeightLevel; ++level) *weight = ocl_reduced(*weight);
  }
  return gaussian_pyramids(weights, state.pyr_levels - kWeightLevel);
}

// Also notes the frames' half-size luma in `level1_luma`.
SharedImage fuse_exposure_pyramids(const MergeState& state, const WeightCurves& curves,
                                   SharedImages& level1_luma) {
  const FrameLuts luts = make_luma_luts(curves, state.hdrargs.isSeTrigger);
  const SharedPyramids weight_pyramids = make_weight_pyramids(state, luts);
  const SharedPyramids pyramids = gaussian_pyramids(state.y_images, state.pyr_levels);
  level1_luma = level_of(pyramids, 1);

  // The coarse levels follow the frames that are well exposed over wide areas, the fine ones those
  // that are well exposed in small ones; each level's detail keeps the base it stood on, so that
  // the collapse can bring it to the base it gets.
  SharedImages bases;
  const SharedImages fused_pyramid = blend_levels(pyramids[0], 0, [&](int level, ClImage& fused) {
    ClImage* base = nullptr;
    if (entry_or_null(pyramids[0], level + 1)) {
      bases.push_back(make_cli(fused.dims(), kHalf));
      base = bases.back().get();
    }
    if (level < kWeightLevel) {
      ocl_Laplace_weighted_add_4s(level, pyramids, fused, luts, level < 2 ? 0.5f : 1, base);
    } else {
      // Lest the bright frames' coarse levels draw a halo over the sky beside a dark edge.
      constexpr bool kByOwnLevel = true;
      ocl_Laplace_weighted_add_4s_uplayer(level, pyramids, fused, luts, weight_pyramids,
                                          kWeightLevel, 1, kByOwnLevel, base);
    }
  });
  oclMergeLaplacePyr_y_flash(fused_pyramid, bases);
  HDR_LOGD("111111111111111 isFrontCam = %d", 0);
  return fused_pyramid[0];
}

ClImage merge_chroma(const MergeState& state, const WeightCurves& curves,
                     const SharedImages& level1_luma, const ClImage& fused) {
  const auto first_three = [](const SharedImages& all) {
    return SharedImages(all.begin(), all.begin() + 3);
  };
  ClImage merged_chroma(state.uv_images[0]->dims(), CV_8UC2);
  ocl_uv_merge_adj_flash({first_three(state.uv_images), first_three(level1_luma), {}},
                         state.reference, make_lut(curves.W_UV_A), make_lut(curves.W_UV_B),
                         *state.y_images[state.reference], merged_chroma, fused, REAR_CAMERA);
  return merged_chroma;
}

void remove_halos(const MergeState& state, ClImage& fused) {
  state.log_masks();
  if (state.hdrargs.meta.config.hdr_type != QOAI_HDR_FLASH || !state.hdrargs.isSeTrigger) return;
  HDR_PRINT("=======dehalo FLASH ======>>> dehalo!!!!\n");
  dehalo_v1(fused, *state.y_images[0], state.luma_eighth(0), *state.upload_dark_mask(0));
}

// Returns the merged chroma, which follows the luma as it is before its halos go.
ClImage finish_fused_frame(const MergeState& state, const WeightCurves& curves,
                           const SharedImages& level1_luma, ClImage& fused) {
  ClImage merged_chroma = merge_chroma(state, curves, level1_luma, fused);
  remove_halos(state, fused);
  return merged_chroma;
}

}  // namespace
}  // namespace flash

SharedImage oclMerge_normalize_flash(MergeState& state) {
  using namespace flash;
  const HdrImplementArgs& hdrargs = state.hdrargs;
  HDR_LOG_HERE();
  QO_ASSERT(!hdrargs.meta.is_selfie());
  state.require_frame_count(4);
  state.require_reference(hdrargs.isSeTrigger ? 2 : 1);
  log_entry(state);
  state.make_thumbnails();

  const WeightCurves curves = flash_weight_curves(hdrargs);
  brighten_before_fusion(state);
  SharedImages level1_luma;
  const SharedImage luma = fuse_exposure_pyramids(state, curves, level1_luma);
  roll_off_above_white(*luma);
  equalize_contrast(*luma);
  match_fused_brightness(state, *luma);
  // The brightest frame clips a light that the darkest holds well below its clip, and the fine
  // levels' detail and the match lift such a light, a patch of sky through leaves or a lit strut,
  // onto white, where the darkest frame held its shading.
  keep_held_highlights_under_white(*luma, *state.y_images[0]);
  state.deliver_chroma(finish_fused_frame(state, curves, level1_luma, *luma));
  return luma;
}

}  // namespace qohdr

#include "fusion/selfie/pipeline.h"

#include <algorithm>
#include <opencv2/imgproc.hpp>
#include <string>

#include "fusion/collapse/selfie_driver.h"
#include "fusion/collapse/selfie_phase2_driver.h"
#include "fusion/curves/curve_table.h"
#include "fusion/curves/tone_lut.h"
#include "fusion/dehalo/dehalo.h"
#include "fusion/selfie/brightness_match.h"
#include "fusion/selfie/second_phase.h"
#include "fusion/selfie/settings.h"
#include "fusion/stages/chroma_merge.h"
#include "fusion/stages/colour_fit.h"
#include "fusion/stages/front_blend.h"
#include "fusion/stages/fusion_dump.h"
#include "fusion/stages/held_highlights.h"
#include "fusion/stages/lift.h"
#include "fusion/stages/linear_match.h"
#include "fusion/stages/pyramid_blend.h"
#include "fusion/statistics/thumbnails.h"
#include "gpu/ops/arithmetic.h"
#include "gpu/ops/convert.h"
#include "image/smooth_ramp.h"
#include "support/check.h"
#include "support/log.h"

namespace qohdr {
namespace selfie {
namespace {

constexpr int kDark = 0;
constexpr int kMiddle = 1;
constexpr int kReference = 2;  // the brightest

struct FirstPhase {
  SharedImage luma;  // half float
  ChromaSources chroma;
  SelfiePortrait portrait;
  SharedImage darkest;  // as the blend took it
};

void log_entry(const MergeState& state) {
  HDR_LOGD("This is selfie_3frame_merge branch");
  HDR_LOGD("selfie_hdr_type: %d", QOAI_HDR_NORMAL);
  HDR_LOGD("frame_cnt: %d", state.frame_cnt());
  state.log_frames();
  HDR_LOGW(kLogLevelDebug, "start!!!!\n");
}

void dump_luma(const ClImage& luma, const char* name) {
  dump_cli_if_enabled(luma, "COLLAPSED_Y", name);
}

void dump_chroma(const ClImage& uv, const std::string& suffix) {
  dump_channel_if_enabled({uv_channel_to_bgr, uv, 0}, "FINAL_UV", "u" + suffix);
  dump_channel_if_enabled({uv_channel_to_bgr, uv, 1}, "FINAL_UV", "v" + suffix);
}

// A face box takes in some of the background, where a correction that ends at its edge would draw
// the box. So the mask, from 0 to 255, fades out around it.
cv::Mat feathered(const cv::Mat& faces) {
  const int radius = std::min(faces.cols, faces.rows) / 12;
  const cv::Size window(2 * radius + 1, 2 * radius + 1);
  cv::Mat mask;
  cv::dilate(face_confidence(faces), mask, cv::Mat::ones(window, CV_8UC1));
  for (int pass = 0; pass < 2; ++pass) cv::blur(mask, mask, window);
  return mask;
}

float reference_lift(const MergeState& state) {
  const float wanted = highlight_lift(state.luma_quarter(state.reference),
                                      highlight_glare(state.luma_quarter(kDark)));
  const float selfie_mul =
      std::min(fade_with_ev_step(wanted, state.ev_step, state.debug_info), kMaxLift);
  HDR_LOGD("lighten selfie_mul: %f", selfie_mul);
  return selfie_mul;
}

// The finer levels weigh each frame by its own level, and trust the reference in the shadows,
// while the coarser ones mix the darker frames in from further around; so along a thin shadow
// beside lit surfaces the reference's deep step down is laid on a darker base, and the shadow came
// out below every frame: black where the darkest frame shows 12 levels and the reference 44. In
// the shadows the fused luma is held at the darker of the darkest frame, as the blend took it, and
// the reference. Above them it is left alone, since it holds a sky that only the darkest frame
// holds below that frame's level on purpose.
void hold_shadows_above_the_frames(ClImage& luma, const ClImage& darkest,
                                   const ClImage& reference) {
  constexpr float kHeldUpTo = 32, kFreeFrom = 64;  // levels of the darker frame
  ocl_hold_above_darker(luma, darkest, reference, make_lut(tabulate([](int level) {
                          return level * (1 - smooth_ramp(kHeldUpTo, kFreeFrom, level));
                        })));
}

FirstPhase fuse_exposure_pyramids(const MergeState& state, const WeightCurves& curves,
                                  const Settings& settings) {
  const float ev0_exposure_area = share_of(state.luma_eighth(state.reference) == 255);
  const float selfie_mul = reference_lift(state);

  HDR_LOGD("---dark mask size %zu ---", state.dark_masks.size());
  const SharedImages masks = state.upload_dark_masks();
  const FrameLuts luts({curves.W_BRIGHT, curves.W_CENTRE, curves.W_DARK});

  HDR_LOGD("ret_y_level: %d", state.pyr_levels + 1);
  const FrontBlend blend =
      blend_front_frames(state, masks, luts, selfie_mul, DarkestFramesHighlights::kHeldNearWhite);
  SelfiePortrait portrait{state.faces.empty() ? ClImage() : ClImage(feathered(state.faces.mask)),
                          blend.weights[kDark]};
  oclMergeLaplacePyr_y_blend_selfie(blend.fused_pyramid, FRONT_CAMERA, blend.dark_pyramid, portrait,
                                    ev0_exposure_area, settings.section());
  hold_shadows_above_the_frames(*blend.fused_pyramid[0], *blend.dark_pyramid[0],
                                *state.y_images[state.reference]);
  return {blend.fused_pyramid[0],
          {state.uv_images, blend.level1_luma, reduced_masks(masks)},
          std::move(portrait),
          blend.dark_pyramid[0]};
}

void match_fused_brightness(const MergeState& state, const Settings& settings,
                            const HeldColourFrames& colours, const ClImage& darkest,
                            ClImage& fused) {
  constexpr float kMaxMul = 0.15f;
  const cv::Mat& reference = state.luma_eighth(state.reference);
  // A face of which the reference holds no mid-tone, clipped throughout or in deep shadow, tells
  // nothing of where the mid-tones stand, and the match takes the whole frame's, as it does
  // without a face, rather than none at all.
  cv::Mat mid_tones = mid_tone_mask(reference, state.faces.mask, kAnyFace);
  if (cv::countNonZero(mid_tones) == 0) mid_tones = mid_tone_mask(reference, {});
  const cv::Mat fused8 = fused_thumbnail(fused, reference.size());
  LinearMatch match = match_mid_tones(reference, fused8, mid_tones, -kMostSelfieMatchRaise);
  const Settings::MatchRatios ratios = settings.match_ratios();
  match.linear_mul *= ratios.mul_ratio;
  match.linear_minus *= ratios.minus_ratio;
  hold_colour_below_white(colours, mid_tones, fused8, kMaxMul, match);
  match.record(state.debug_info);
  HDR_LOGD("TTT %s", match.text().c_str());
  const ReferenceClip clip = find_reference_clip(reference, state.luma_eighth(kDark));
  HDR_LOGD("darkest frame at the reference's clip: %f, burnt out: %f", clip.darkest_level,
           clip.burnt_share);
  apply_match_leaving_burnt_sky(match, clip, darkest, fused, kMaxMul);
}

// From the first phase's luma to the final one.
SharedImage refine_luma(const MergeState& state, const Settings& settings, SharedImage luma,
                        const SelfiePortrait& portrait, const ClImage& darkest) {
  const bool has_face = !portrait.mask.empty();
  dump_luma(*luma, "1_cli_dst_y");
  const ClImage first_phase = has_face ? ocl_converted(*luma, CV_8U) : ClImage();

  // The face line and the brightness match hold the same colours below white.
  const HeldColourFrames colours(state.thumbnail(state.reference), state.thumbnail(kMiddle));
  state.debug_info.is_fusion_phase2 = has_face;
  if (has_face) {
    HDR_LOGD("begin selfie_fusion_phase2");
    luma = selfie_fusion_phase2(luma, state.y_images[state.reference], state.y_images[kDark],
                                state.hdr_data, state.faces, settings.section(), colours)
               .luma;
  }
  dump_luma(*luma, "2_2ndFusion");
  dump_luma(*luma, "3_clhe");

  match_fused_brightness(state, settings, colours, darkest, *luma);
  dump_luma(*luma, "4_linear");

  if (has_face) {
    dehalo_front(*luma, first_phase, state.luma_eighth(kDark), portrait.mask, *portrait.dark_weight,
                 settings.section(), ShareLevel::kOfSurface, BroadTones::kHeld);
  }
  dump_luma(*luma, "5_dehalo");
  // The face line, the brightness match and the de-halo have each lifted the light tones again
  // since the first phase: a white bead that the darkest frame shows at half its clip lands on
  // white.
  keep_held_highlights_under_white(*luma, darkest);
  return luma;
}

ClImage merge_chroma(const MergeState& state, const WeightCurves& curves,
                     const ChromaSources& frames, const ClImage& luma) {
  ClImage merged_chroma(frames.uv[0]->dims(), CV_8UC2);
  ocl_uv_merge_adj(frames, make_lut(curves.W_UV_A), make_lut(curves.W_UV_B),
                   *state.y_images[state.reference], merged_chroma, luma, SELFIE_PHASE2);
  dump_luma(luma, "6_uvadj");
  for (size_t i = 0; i < frames.uv.size(); ++i) dump_chroma(*frames.uv[i], std::to_string(i));
  dump_chroma(merged_chroma, "");
  return merged_chroma;
}

}  // namespace
}  // namespace selfie

SharedImage oclMerge_normalize_selfie(MergeState& state) {
  using namespace selfie;
  const HdrImplementArgs& hdrargs = state.hdrargs;
  QO_ASSERT(hdrargs.meta.is_selfie());
  state.require_frame_count(3);
  state.require_reference(kReference);
  log_entry(state);
  state.make_thumbnails();

  const Settings settings(hdrargs.meta);
  WeightCurves curves = settings.weight_curves();
  if (!state.faces.empty()) {
    curves.W_UV_A = settings.face_chroma_curve(state.luma_eighth(state.reference), state.faces);
  }

  FirstPhase first = fuse_exposure_pyramids(state, curves, settings);
  const SharedImage luma =
      refine_luma(state, settings, std::move(first.luma), first.portrait, *first.darkest);
  ClImage merged_chroma = merge_chroma(state, curves, first.chroma, *luma);
  fit_colours_under_white(*luma, merged_chroma);
  state.deliver_chroma(merged_chroma);
  return luma;
}

}  // namespace qohdr

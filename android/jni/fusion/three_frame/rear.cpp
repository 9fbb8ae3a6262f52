/*
 * Fuses the frames of a rear camera into an 8-bit luma at full size and delivers the chroma. A
 * RearBlend carries the fused image and the frames' pyramids through the steps: second phase,
 * brightness match, halo removal, chroma merge and, last, the return of fine detail. The merge
 * takes the chroma planes out of the state, so whatever reads them there, such as the lightening
 * of the dark frame, has to come earlier.
 */
#include "fusion/three_frame/rear.h"

#include <utility>

#include "fusion/curves/lighten.h"
#include "fusion/curves/tone_lut.h"
#include "fusion/dehalo/dehalo.h"
#include "fusion/stages/chroma_merge.h"
#include "fusion/stages/colour_fit.h"
#include "fusion/stages/fusion_dump.h"
#include "fusion/stages/held_shadows.h"
#include "fusion/stages/linear_match.h"
#include "support/exposure_reports.h"
#include "support/log.h"

namespace qohdr::three_frame {
namespace {

// The dark frame, lightened, at the size of the chroma.
struct LitFrame {
  // Both images are set or both are null, so merge_chroma() tests only `lit_uv`.
  SharedImage lit_y_half;
  SharedImage lit_uv;
};

// After a wide EV step the dark frame's colours are too faint to stand next to the reference's.
LitFrame lighten_dark_frame(const MergeState& state, const Scene& scene) {
  constexpr double kMinClipped = 0.025;
  constexpr float kWideStep = 26;
  // All three conditions must hold: with 3 % clipped, an `evm` of 30 and a `first_ev` of 0 the
  // frame is lightened, but an `evm` of exactly 26 leaves the result empty.
  if (scene.ev0_expo_area <= kMinClipped || scene.evm <= kWideStep || scene.first_ev != 0)
    return {};
  // The full-size luma is only a step on the way: the reduced copy is kept. The lightened planes
  // are separate images, so the dark frame itself stays available to the blend.
  ClImage lit_y(state.img_size, CV_8UC1);
  const SharedImage lit_uv = make_cli_like(*state.uv_images[kDark]);
  merge_lighten_evm(*state.y_images[kDark], *state.uv_images[kDark], lit_y, *lit_uv);
  return {std::make_shared<ClImage>(ocl_reduced(lit_y)), lit_uv};
}

// Unlike on the front camera, the decision counts here. If it is no, the blend stays as the
// collapse left it, and had_second_phase() later selects the other way of adding detail.
void run_second_phase(const MergeState& state, const Scene& scene, RearBlend& blend,
                      DetailGains gains, Face_relate_para& face_para) {
  if (decide_second_phase(state, scene)) {
    HDR_LOG_HERE();
    run_rear_second_phase(blend,
                          {.gains = gains, .second_darkest = kDark, .face_mask = state.faces.mask},
                          scene, face_para, state.debug_info);
  }
  HDR_LOGD("111111111111111 isFrontCam = %d", 0);
  dump_cli_if_enabled(*blend.result_image, "COLLAPSED_Y", "2_2ndFusion");
}

// The collapse has already fitted the tones, so the match is only measured, for those who tune it.
void report_brightness_match(const MergeState& state, const ClImage& fused, float y_gain) {
  const cv::Mat& dark = state.luma_eighth(kDark);
  // The dark frame selects the bright region, so pixels that are clipped alike in the reference do
  // not blur the choice.
  const int pos_995 = top_level(dark, kBrightRegionShare);
  const LinearMatch match = match_regions(
      state.luma_eighth(state.reference), fused_thumbnail(fused, dark.size()), dark >= pos_995,
      state.luma_eighth(kBright), {.min_minus = -10, .max_minus = 15});
  match.record(state.debug_info);

  // The ratios scale only the logged values, not the image. Each stays 1 if the camera has no
  // tuning or the tuning lacks its key.
  float mul_ratio = 1;
  float minus_ratio = 1;
  if (const auto camera = camera_tuning(state.camera_id())) {
    mul_ratio = camera->node["y_linear_adjust"]["mul_ratio"].value_or(mul_ratio);
    minus_ratio = camera->node["y_linear_adjust"]["minus_ratio"].value_or(minus_ratio);
    HDR_LOGD("yaml %s read value, %f, %f", camera->log_name, mul_ratio, minus_ratio);
  }
  HDR_LOGD("TTT %f %f %f %f %f %f %f %d %d %f", match.bright.ev0, match.bright.fused,
           match.dark.ev0, match.dark.fused, match.linear_mul * mul_ratio,
           match.linear_minus * minus_ratio, match.raw_minus, pos_995, match.pos_5, y_gain);
}

void match_fused_brightness(const MergeState& state, ClImage& fused, float y_gain) {
  dump_cli_if_enabled(fused, "COLLAPSED_Y", "3_clhe");
  // Only a discarded dark frame leads to a correction of `fused`; otherwise it is measured and
  // left alone, and `y_gain` serves the log.
  if (state.discard_dark_frame) {
    match_after_discard(fused, state.luma_eighth(state.reference), state.luma_eighth(kBright),
                        state.dark_mask(0))
        .record(state.debug_info);
  } else {
    report_brightness_match(state, fused, y_gain);
  }
}

void remove_halos(const MergeState& state, const Scene& scene, const RearBlend& blend) {
  constexpr int kVeryDarkEv = -36;
  constexpr int kMaxFirstEv = 7;
  constexpr double kLargeHighlight = 0.008;
  const int second_ev = state.exposures.ev[1];
  HDR_LOGD("max_wei_area: %f  ev--: %d", blend.max_wei_area, second_ev);
  const bool has_large_highlight =
      scene.first_ev <= kMaxFirstEv && state.hdrargs.meta.config.hdr_type == QOAI_HDR_NORMAL &&
      blend.max_wei_area > kLargeHighlight && !state.dark_masks.empty();
  // Either condition is enough. A second frame at -40 starts the removal whatever the highlights
  // are; at exactly -36 or above, the highlight area must exceed 0.8 % and the other tests must
  // pass too.
  if (second_ev < kVeryDarkEv || has_large_highlight) {
    dehalo_v2(*blend.result_image, *blend.luma_pyramids[kDark][1], state.luma_eighth(kDark),
              *blend.dark_mask_pyramid[1], second_ev);
  }
}

// Takes the chroma planes out of `state`.
SharedImage merge_chroma(MergeState& state, const Scene& scene, const WeightCurves& curves,
                         const RearBlend& blend, const LitFrame& lit) {
  // The state is left without chroma planes, and the merged chroma comes back in the first frame's
  // plane.
  ChromaSources frames{.uv = std::exchange(state.uv_images, {}),
                       .y_resize = level_of(blend.luma_pyramids, 1),
                       .masks = {blend.dark_mask_pyramid[1]}};
  // Erasing the entry moves the later lumas down by one, which keeps each in step with its plane
  // in `uv`.
  frames.y_resize.erase(frames.y_resize.begin() + 1);  // mul_new_ev has no chroma
  const ClImage lut = make_lut(curves.W_UV_A);
  const ClImage lut1 = make_lut(curves.W_UV_B);
  if (lit.lit_uv) {
    HDR_LOGD("ZSL_4S_UV_MERGE");
    // The lightened frame joins as an additional last luma, while its chroma is passed separately.
    frames.y_resize.push_back(lit.lit_y_half);
    ocl_uv_merge_adj_rear_4s_ZSL(frames, lit.lit_uv, lut, lut1, *blend.result_image, REAR_CAMERA,
                                 scene.max_blue_area, scene.face_exposured_ratio);
  } else {
    ocl_uv_merge_adj_rear(frames, lut, lut1, *blend.result_image, REAR_CAMERA,
                          state.hdrargs.use_zsl_input, scene.max_blue_area,
                          scene.face_exposured_ratio, scene.ev0_expo_area, scene.chroma_follow);
  }
  state.log_masks();
  return frames.uv[0];
}

// Returns the 8-bit luma at full size, and delivers the chroma.
SharedImage finish_fused_frame(MergeState& state, const Scene& scene, const WeightCurves& curves,
                               RearBlend& blend, const LitFrame& lit, DetailGains gains) {
  // Halos go first because the chroma merge and the detail step both work from the fused image.
  remove_halos(state, scene, blend);
  const SharedImage merged_chroma = merge_chroma(state, scene, curves, blend, lit);

  const SharedImage luma = blend.had_second_phase()
                               ? add_second_phase_detail(blend, true, scene.tuning.more_ev_plus())
                               : add_frames_detail(blend, gains);
  if (two_frames_are_darker(state.exposures)) {
    // The reference is the brightest frame: its strong colours, clipped in one channel, take the
    // darker frames' colour at its level.
    fit_colours_under_white(*luma, *merged_chroma);
  } else {
    // Only a bright frame holds what the reference shows in shadow.
    const ClImage& reference = *blend.luma_pyramids[RearBlend::kReference][0];
    // The inner block ends the lifetime of both mappings before the luma is dumped and returned.
    MappedMat fused(*luma);
    keep_held_shadows(fused, MappedMat(reference));
  }
  dump_cli_if_enabled(*luma, "COLLAPSED_Y", "6_final_y");
  state.deliver_chroma(*merged_chroma);
  return luma;
}

}  // namespace

SharedImage fuse_rear(MergeState& state, const Scene& scene, const WeightCurves& curves,
                      Face_relate_para& face_para) {
  constexpr float kDetailBoost = 1.2f;
  const LitFrame lit = lighten_dark_frame(state, scene);
  RearFrames frames = brighten_before_fusion(state, scene);
  // A lift of 0.25 gives a gain of 1.25, and frames that were not lifted give 1. This and the
  // detail gains are worked out before the blend because `frames` is moved into it.
  const float y_gain = frames.is_lifted ? 1 + frames.lift.lighten_level : 1;
  const DetailGains gains{lifted_detail_scale(y_gain, frames.lift.lighten_extra), kDetailBoost};

  RearBlend blend = fuse_exposure_pyramids(state, scene, curves, std::move(frames), face_para);
  run_second_phase(state, scene, blend, gains, face_para);
  match_fused_brightness(state, *blend.result_image, y_gain);
  return finish_fused_frame(state, scene, curves, blend, lit, gains);
}

}  // namespace qohdr::three_frame

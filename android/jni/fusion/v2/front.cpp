// The front camera's frames are blended at full size.
#include "fusion/collapse/blend_driver.h"
#include "fusion/curves/merge_tuning.h"
#include "fusion/selfie/second_phase.h"
#include "fusion/stages/chroma_merge.h"
#include "fusion/stages/front_blend.h"
#include "fusion/stages/linear_match.h"
#include "fusion/stages/pyramid_blend.h"
#include "fusion/statistics/thumbnails.h"
#include "fusion/v2/stages.h"
#include "image/frame_scale.h"
#include "image/smooth_ramp.h"
#include "support/log.h"

namespace qohdr::v2 {
namespace {

// Also notes the frames' half-size luma in `chroma`.
SharedImage fuse_exposure_pyramids(const MergeState& state, const Scene& scene,
                                   ChromaSources& chroma, MyTimer& timer) {
  const FrameLuts luts = scene.luma_luts();
  const FrontBlend blend = blend_front_frames(state, chroma.masks, luts, scene.lighten);
  chroma.y_resize = blend.level1_luma;

  begin_collapse(timer);
  Face_relate_para unlocked;
  oclMergeLaplacePyr_y_blend(blend.fused_pyramid, FRONT_CAMERA, {}, {}, {}, {}, state.faces.mask,
                             scene, unlocked, false, false, state.debug_info);
  return blend.fused_pyramid[0];
}

// Where the reference is white over much of its frame, what the darker frames recovered there is
// the picture's bright area, and the lift must not carry it past the roll-off's knee, where its
// gradation is flattened. The lift is cut so that the area's fused mean, once gained, stays at the
// knee; it is never turned into a fall. A few small lights keep the whole lift. How much white
// there is is read from the reference's luma, `frame`, and its quarter, `quarter`, as a 2048 x
// 1536 frame of the fused frame's `scale` would read it: a larger frame's eighth finds more of it
// in the same picture, and a hold of 0.85 instead of 0.57 left a 12 MP picture 10 levels darker
// than the same picture at 2 MP.
void hold_recovered_highlights(const cv::Mat& reference, const ClImage& frame,
                               const cv::Mat& quarter, const FrameScale& scale,
                               const cv::Mat& fused8, float max_mul, LinearMatch& match) {
  constexpr float kFewLights = 0.02f;  // shares of the reference that read white
  constexpr float kMuchWhite = 0.1f;
  if (match.linear_minus >= 0) return;
  const double white_share =
      share_reading_at_least(frame, quarter, reference.size(), scale, kNearlyWhite);
  const float held = smooth_ramp(kFewLights, kMuchWhite, static_cast<float>(white_share));
  if (held == 0) return;
  const cv::Mat white = reference >= kNearlyWhite;
  const float gain = 1 + std::clamp(match.linear_mul, 0.0f, max_mul);
  const float recovered = static_cast<float>(cv::mean(fused8, white)[0]);
  const float least_minus = std::min(0.0f, gain * recovered - LinearMatch::kRollOffKnee);
  const float minus = std::max(match.linear_minus, least_minus);
  match.linear_minus += held * (minus - match.linear_minus);
}

// The offset lifts the fused luma by no more than it may lower it. Where the reference clips nearly
// everything but a little shade, the fusion leaves that shade far darker than the reference shows
// it, and a lift of some 80 levels to match it would carry all that the darker frames recovered
// into the last levels below white, where the roll-off flattens it.
void match_fused_brightness(const MergeState& state, ClImage& fused) {
  constexpr float kMaxMul = 0.15f;
  constexpr float kMostLifted = 30;  // grey levels
  const cv::Mat& reference = state.luma_eighth(state.reference);
  const cv::Mat fused8 = fused_thumbnail(fused, reference.size());
  LinearMatch match =
      match_mid_tones(reference, fused8, mid_tone_mask(reference, state.faces.mask), -kMostLifted);
  hold_recovered_highlights(reference, *state.y_images[state.reference],
                            state.luma_quarter(state.reference), FrameScale(fused.dims()), fused8,
                            kMaxMul, match);
  match.record(state.debug_info);
  HDR_LOGD("%s:%d, ", __FILE_NAME__, __LINE__);
  HDR_LOGD("TTT front %s", match.text().c_str());
  match.apply_rolling_off(fused, kMaxMul);
}

ClImage merge_chroma(const MergeState& state, const Scene& scene, const ChromaSources& frames,
                     const SelfiePhase2& fused) {
  const ClImage lut = make_lut(scene.curves.W_UV_A);
  const ClImage lut1 = make_lut(scene.curves.W_UV_B);
  const ClImage& reference = *state.y_images[state.reference];
  ClImage merged_chroma(frames.uv[0]->dims(), CV_8UC2);
  if (state.faces.empty()) {
    ocl_uv_merge_adj({frames.uv, frames.y_resize, {}}, lut, lut1, reference, merged_chroma,
                     *fused.luma, SELFIE_PHASE2);
  } else {
    ocl_uv_merge_adj_front({frames.uv, frames.y_resize, reduced_masks(frames.masks)}, lut, lut1,
                           reference, merged_chroma, *fused.luma, SELFIE_PHASE2,
                           ClImage(cv::Mat(state.faces.mask != 0)), QOAI_HDR_NORMAL,
                           fused.face_oe_ratio);
  }
  return merged_chroma;
}

}  // namespace

SharedImage fuse_front(MergeState& state, const Scene& scene, MyTimer& timer) {
  ChromaSources chroma{.uv = state.uv_images, .y_resize = {}, .masks = state.upload_dark_masks()};
  SelfiePhase2 fused{fuse_exposure_pyramids(state, scene, chroma, timer), 0};
  if (!state.faces.empty()) {
    fused = selfie_fusion_phase2(fused.luma, state.y_images[state.reference], state.y_images[kDark],
                                 state.hdr_data, state.faces, merge_tuning("selfie"));
  }
  HDR_LOGD("111111111111111 isFrontCam = %d", 1);

  timer.restart("---- clhe");
  equalize_contrast(*fused.luma);
  if (!state.discard_dark_frame) {
    match_fused_brightness(state, *fused.luma);
  }

  state.deliver_chroma(merge_chroma(state, scene, chroma, fused));
  return fused.luma;
}

}  // namespace qohdr::v2

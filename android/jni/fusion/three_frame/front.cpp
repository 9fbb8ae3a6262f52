/*
 * Fuses the frames of a front camera into a half-float luma and delivers the chroma that goes with
 * it. The luma is blended through pyramids, gets a second fusion if there is a face, then has its
 * contrast equalized and its brightness matched. The chroma comes last, because its merge reads
 * the finished luma. ChromaSources links the two halves: the blend reads its masks and leaves the
 * half-size luma in it, so the blend has to run before the merge.
 */
#include "fusion/three_frame/front.h"

#include "fusion/collapse/blend_driver.h"
#include "fusion/selfie/second_phase.h"
#include "fusion/stages/chroma_merge.h"
#include "fusion/stages/colour_fit.h"
#include "fusion/stages/front_blend.h"
#include "fusion/stages/fusion_dump.h"
#include "fusion/stages/linear_match.h"
#include "fusion/stages/pyramid_blend.h"
#include "fusion/statistics/thumbnails.h"
#include "support/log.h"

namespace qohdr::three_frame {
namespace {

// Also notes the frames' half-size luma in `chroma`.
SharedImage fuse_exposure_pyramids(const MergeState& state, const Scene& scene,
                                   const WeightCurves& curves, ChromaSources& chroma,
                                   Face_relate_para& face_para) {
  const Lift lift = plan_last_frame_lift(state);
  const FrameLuts luts({curves.W_BRIGHT, curves.W_CENTRE, curves.W_DARK});
  HDR_PRINT("ret_y_level: %d\n", state.pyr_levels + 1);
  const FrontBlend blend = blend_front_frames(state, chroma.masks, luts, lift.lighten_level,
                                              DarkestFramesHighlights::kAsBlended);
  chroma.y_resize = blend.level1_luma;

  // The collapse works in place: its result ends up in level 0 of the pyramid, the image returned
  // below.
  oclMergeLaplacePyr_y_blend(blend.fused_pyramid, FRONT_CAMERA, {}, {}, {}, {}, state.faces.mask,
                             scene, face_para, true, false, state.debug_info);
  dump_cli_if_enabled(*blend.fused_pyramid[0], "COLLAPSED_Y", "1_cli_dst_y");
  return blend.fused_pyramid[0];
}

// With a face, `fused` is pointed at a new image, which the caller sees through the reference.
// Without one it keeps the collapsed blend. Contrast is equalized on whichever image it then
// holds.
void run_second_phase(const MergeState& state, const Scene& scene, SharedImage& fused) {
  decide_second_phase(state, scene);  // only for the record: here the face decides
  if (!state.faces.empty()) {
    HDR_LOGD("begin selfie_fusion_phase2");
    fused = selfie_fusion_phase2(fused, state.y_images[state.reference], state.y_images[kDark],
                                 state.hdr_data, state.faces, merge_tuning("selfie"))
                .luma;
  }
  HDR_LOGD("111111111111111 isFrontCam = %d", 1);
  dump_cli_if_enabled(*fused, "COLLAPSED_Y", "2_2ndFusion");
  equalize_contrast(*fused);
}

void match_fused_brightness(const MergeState& state, ClImage& fused) {
  constexpr float kMaxMul = 0.15f;
  const cv::Mat& reference = state.luma_eighth(state.reference);
  // Both thumbnails and the mask share the reference's size, so they compare pixel by pixel. With
  // a face mask, only mid-tones where it reaches 201 count; with an empty one, all mid-tones do.
  const LinearMatch match = match_mid_tones(reference, fused_thumbnail(fused, reference.size()),
                                            mid_tone_mask(reference, state.faces.mask));
  match.record(state.debug_info);
  HDR_LOGD("TTT %s", match.text().c_str());
  match.apply_rolling_off(fused, kMaxMul);
}

// Returns the merged chroma. The luma needs nothing more: it was blended at full size.
ClImage finish_fused_frame(const MergeState& state, const WeightCurves& curves,
                           const ChromaSources& frames, const ClImage& luma) {
  ClImage merged_chroma(frames.uv[0]->dims(), CV_8UC2);
  ocl_uv_merge_adj({frames.uv, frames.y_resize, reduced_masks(frames.masks)},
                   make_lut(curves.W_UV_A), make_lut(curves.W_UV_B),
                   *state.y_images[state.reference], merged_chroma, luma, SELFIE_PHASE2);
  return merged_chroma;
}

}  // namespace

SharedImage fuse_front(MergeState& state, const Scene& scene, const WeightCurves& curves,
                       Face_relate_para& face_para) {
  // `y_resize` stays empty until the blend fills it. The masks are uploaded here because the blend
  // and the chroma merge both use them.
  ChromaSources chroma{.uv = state.uv_images, .y_resize = {}, .masks = state.upload_dark_masks()};
  SharedImage luma = fuse_exposure_pyramids(state, scene, curves, chroma, face_para);
  run_second_phase(state, scene, luma);
  if (!state.discard_dark_frame) match_fused_brightness(state, *luma);
  ClImage merged_chroma = finish_fused_frame(state, curves, chroma, *luma);
  // Takes luma and chroma together, so it has to follow the last step of both and precede the
  // delivery.
  fit_colours_under_white(*luma, merged_chroma);
  state.deliver_chroma(merged_chroma);
  return luma;
}

}  // namespace qohdr::three_frame

/*
 * Runs the four-frame merge from measuring the scene to the finished luma and chroma. Scene
 * carries the measurements and decisions from step to step, HalfSizeBlend the half-size image and
 * its pyramids. The luma planes leave `state` when the first phase starts and the chroma planes
 * when the chroma is merged, so a step that needs them must come earlier. The face lock takes part
 * in the decisions, so that successive captures of a scene come out alike.
 */
#include "fusion/four_frame/pipeline.h"

#include <utility>

#include "fusion/dehalo/dehalo.h"
#include "fusion/four_frame/blend.h"
#include "fusion/stages/chroma_merge.h"
#include "fusion/stages/fusion_dump.h"
#include "fusion/statistics/face_region.h"
#include "gpu/ops/convert.h"
#include "support/check.h"
#include "support/log.h"

namespace qohdr {
namespace four_frame {
namespace {

void log_entry(const MergeState& state) {
  state.dump_dark_masks();
  HDR_PRINT("frame_cnt: %d\n", state.frame_cnt());
  HDR_LOGD("Is ExtraP %d %d", state.ExtraP(), state.camera_id());
  HDR_LOGW(kLogLevelDebug, "start!!!!\n");
}

// With an exposure step of 10 and a dark share of 0.05, a clipped share of 0.04 still counts as
// little contrast; with a step of 20 it does not.
bool has_little_contrast(const Scene& scene) {
  return scene.ev0_expo_area < 0.02 ||
         (scene.has_small_ev_step() && scene.ev0_expo_area < 0.05 && scene.ev0_dark_area < 0.1);
}

bool has_brightened_a_dark_face(const ClImage& fused, const FaceMask& faces, const Scene& scene) {
  constexpr float kDarkFace = 60;
  // Without a positive face mean there is nothing to compare, and a face of 60 or more is not
  // dark. Both cases also spare the download below.
  if (scene.ev0_face_mean <= 0 || scene.ev0_face_mean >= kDarkFace) return false;
  // The blend is converted to 8 bits so that its mean is on the same scale as the reference's.
  const float ret_y_face_mean = get_face_mean(ocl_converted(fused, CV_8U).to_mat(), faces);
  HDR_LOGD("ret_y_face_mean: %f", ret_y_face_mean);
  return ret_y_face_mean > scene.ev0_face_mean;
}

// Returns whether the phase was asked for in its stronger mode.
bool run_second_phase(const MergeState& state, const Scene& scene, HalfSizeBlend& blend,
                      Face_relate_para& face_para) {
  constexpr double kVeryDarkScene = 0.3;
  HDR_LOGD("ev1x: %f face_area: %f  ev0_exposure_area: %f", scene.ev1x, face_para.face_area,
           scene.ev0_expo_area);
  const bool has_face = face_para.face_area > 0;
  // The condition groups as (no face and little contrast). Such captures are decided by how dark
  // they are; all others, with or without a face, by whether the first phase has made a dark face
  // brighter.
  const bool wanted = !has_face && has_little_contrast(scene)
                          ? !scene.m10_top_dark && scene.ev0_dark_area <= kVeryDarkScene
                          : has_brightened_a_dark_face(*blend.result_image, state.faces, scene);
  const bool is_fusion_phase2 = face_para.latch(face_para.is_fusion_phase2, wanted);
  state.debug_info.is_fusion_phase2 = is_fusion_phase2;

  // The phase also runs in its weaker mode for a face that is not overexposed. A false return
  // therefore does not mean that it was skipped; blend.had_second_phase() tells that.
  if (is_fusion_phase2 || (has_face && !scene.face_overexposed)) {
    run_rear_second_phase(blend,
                          {.gains = {1, 1},
                           .second_darkest = kM10,
                           .is_fusion_phase2 = is_fusion_phase2,
                           .dark_mask = state.dark_mask(kM18),
                           .face_mask = state.faces.mask},
                          scene, face_para, state.debug_info);
  }
  return is_fusion_phase2;
}

// A dark scene gets more contrast.
void equalize(ClImage& fused, const Scene& scene) {
  constexpr double kDarkScene = 0.1;
  // The share was latched by brighten_before_fusion(), so successive captures get the same
  // contrast.
  if (scene.m10_top_dark || scene.ev0_dark_area >= kDarkScene) {
    equalize_contrast(fused, 1.2f, 0.8f);
  } else {
    equalize_contrast(fused);
  }
  dump_cli_jpg_if_enabled(fused, "ADJUSTED_Y");
}

// Around a brighter face the collapse has done this already.
void remove_halos(const MergeState& state, const Scene& scene, const HalfSizeBlend& blend) {
  constexpr float kBrightFace = 110;
  state.log_masks();
  // Any one of these leaves the blend untouched: another HDR type, no dark masks, or a face mean
  // above 110.
  if (state.hdrargs.meta.config.hdr_type != QOAI_HDR_NORMAL || state.dark_masks.empty() ||
      scene.ev0_face_mean > kBrightFace) {
    return;
  }
  HDR_LOGD("=======dehalo======>>> dehalo!!!!");
  // The pyramid was built after boost_m18() had scaled the plane, so its level 1 shows the
  // brightened frame. m18_half is the same size, but from before the scaling.
  const SharedImage darkest = scene.m18_half ? scene.m18_half : blend.luma_pyramids[kM18][1];
  dehalo_v1(*blend.result_image, *darkest, state.luma_eighth(kM18), *blend.dark_mask_pyramid[1]);
}

ClImage chroma_face_lut(bool has_face_mask, float ev0_face_mean) {
  // A face mean of 120.7 centres the curve on 120; a mean of 70 or 180, or no face mask, gives
  // 128.
  const bool is_well_exposed = has_face_mask && ev0_face_mean > 70 && ev0_face_mean < 180;
  return get_lut(is_well_exposed ? static_cast<int>(ev0_face_mean) : 128, 64, "normal");
}

// Takes the chroma planes out of `state`.
SharedImage merge_chroma(MergeState& state, const Scene& scene, const HalfSizeBlend& blend,
                         bool has_face) {
  ChromaSources frames{.uv = std::exchange(state.uv_images, {}),
                       .y_resize = level_of(blend.luma_pyramids, 1),
                       .masks = {blend.dark_mask_pyramid[1], blend.dark_mask_pyramid_1[1]}};
  // A fifth entry behind the four frames: the second frame's luma once more.
  frames.y_resize.push_back(blend.luma_pyramids[kM10][1]);
  const bool decay_y =
      scene.ev0_expo_area < 0.1 && scene.has_small_ev_step() && scene.evm_expo_diff < 0.001;
  HDR_LOGD("decay_y: %d", decay_y);

  ClImage neutral_uv(frames.uv[0]->dims(), CV_8UC2);
  // 128 in both channels is the absence of colour in 8-bit chroma.
  neutral_uv.set_to_128();
  ocl_uv_merge_adj_rear_4s(frames, get_lut(60, 220, 225, 225), get_lut(76, 64, "normal"),
                           chroma_face_lut(!state.faces.empty(), scene.ev0_face_mean),
                           *blend.result_image, has_face ? REAR_CAMERA_PHASE2 : REAR_CAMERA,
                           decay_y, neutral_uv);
  // The merged chroma is in the darkest frame's plane, whose own chroma is gone by then.
  return frames.uv[0];
}

// Returns the 8-bit luma at full size, and delivers the chroma.
SharedImage finish_fused_frame(MergeState& state, const Scene& scene, HalfSizeBlend& blend,
                               bool has_face, bool is_fusion_phase2) {
  constexpr DetailGains kDetailGains = {1, 1.1f};
  // Comes first because the chroma merge and the detail step both work from blend.result_image.
  remove_halos(state, scene, blend);
  const SharedImage merged_chroma = merge_chroma(state, scene, blend, has_face);
  // The finest detail comes from whichever phase made the blend last.
  const SharedImage luma = blend.had_second_phase()
                               ? add_second_phase_detail(blend, is_fusion_phase2, false)
                               : add_frames_detail(blend, kDetailGains);
  state.deliver_chroma(*merged_chroma);
  return luma;
}

}  // namespace
}  // namespace four_frame

SharedImage oclMerge_normalize_Q4V(MergeState& state) {
  using namespace four_frame;
  // The frames are addressed by the fixed indices kM18 to kBright, so a different count or
  // reference position would mix up their roles.
  state.require_frame_count(4);
  state.require_reference(kReference);
  log_entry(state);
  // Everything measured from here on reads these thumbnails, beginning with the face lock.
  state.make_thumbnails();
  QO_ASSERT(state.face_lock != nullptr);
  Face_relate_para& face_para = *state.face_lock;
  update_face_lock(face_para, state.luma_eighth(state.reference), true, state.faces);

  Scene scene = measure_reference_exposure(state, face_para);
  brighten_before_fusion(state, scene, face_para);
  HalfSizeBlend blend = fuse_exposure_pyramids(state, scene, face_para);
  const bool is_fusion_phase2 = run_second_phase(state, scene, blend, face_para);
  // Waits for the second phase, which compares the face in the blend with the reference before any
  // contrast is added.
  equalize(*blend.result_image, scene);
  return finish_fused_frame(state, scene, blend, face_para.face_area > 0, is_fusion_phase2);
}

}  // namespace qohdr

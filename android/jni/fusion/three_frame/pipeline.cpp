/*
 * Checks the capture, measures its scene and hands it to the front or the rear path, whose luma it
 * returns. Both paths share the thumbnails, the weight curves and a face record that lives for
 * this call.
 */
#include "fusion/three_frame/pipeline.h"

#include "fusion/three_frame/front.h"
#include "fusion/three_frame/rear.h"
#include "support/log.h"

namespace qohdr {
namespace {

void log_entry(const MergeState& state) {
  state.dump_dark_masks();
  HDR_LOGD("This is Q4_3frame_merge branch");
  HDR_PRINT("frame_cnt: %d\nframe_cnt_new: %d\n", state.frame_cnt(), state.frame_cnt());
  HDR_LOGD("LINE:%d, ", __LINE__);
  HDR_LOGD("Is,ExtraWide %d, ExtraP %d %d", state.camera_id() == REAR_EXTRA_WIDE, state.ExtraP(),
           state.camera_id());
  state.log_frames();
  HDR_LOGD("maxlevl: %d", state.pyr_levels);
  HDR_LOGW(kLogLevelDebug, "start!!!!\n");
  HDR_LOGD("---dark mask size %zu ---", state.dark_masks.size());
  HDR_PRINT("dark mask size %zu\n", state.dark_masks.size());
}

}  // namespace

SharedImage oclMerge_normalize(MergeState& state) {
  using namespace three_frame;
  state.require_frame_count(3);
  state.require_reference(state.is_front() ? kBright : kMiddle);
  log_entry(state);
  // Has to precede the face lock and the measurements, which work on the eighth-size luma.
  state.make_thumbnails();

  // This pipeline never locks, so its record need not outlive the capture.
  Face_relate_para face_para;
  // The middle frame is read on either camera, although the front camera's reference is the bright
  // one.
  update_face_lock(face_para, state.luma_eighth(kMiddle), false, state.faces);

  Scene scene = measure_reference_exposure(state);
  const WeightCurves curves = build_weight_curves(state, scene);
  if (state.is_front()) return fuse_front(state, scene, curves, face_para);
  // Run for the rear path alone, after the curves have been built from the scene as first
  // measured.
  analyse_clipping(state, scene);
  return fuse_rear(state, scene, curves, face_para);
}

}  // namespace qohdr

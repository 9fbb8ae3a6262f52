/*
 * Checks the three frames, makes their thumbnails, measures the scene, and passes that one `Scene`
 * to either the front or the rear fusion. Only luma is returned; the rear path delivers chroma
 * through `state`.
 */
#include "fusion/v2/pipeline.h"

#include "fusion/v2/stages.h"
#include "support/log.h"
#include "support/properties.h"

namespace qohdr {
namespace v2 {
namespace {

void log_entry(const MergeState& state) {
  HDR_LOGD("oclMerge_normalize_v2");
  HDR_LOGD("-------bufferProduct:%s ------", property_get("ro.product.name", "").c_str());
  HDR_LOGD("Is ExtraP %d,camera_id %d ,isFrontCamera %d", state.ExtraP(), state.camera_id(),
           state.is_front());
  HDR_LOGW(kLogLevelDebug, "start!!!!\n");
  HDR_PRINT("dark_mask_size: %zu\n", state.dark_masks.size());
}

}  // namespace

// Has external linkage because the rear path calls it from its own file, between blending the
// levels and collapsing them.
void begin_collapse(MyTimer& timer) {
  timer.restart("---- pyr reconstruct");
  HDR_PRINT("---is rear face Q3E7, %d---\n", 0);
  HDR_LOGD("---isRearFaceQ3E7, %d---", 0);
}

}  // namespace v2

SharedImage oclMerge_normalize_v2(MergeState& state) {
  using namespace v2;
  state.require_frame_count(3);
  state.require_reference(state.is_front() ? kBright : kMiddle);
  log_entry(state);

  MyTimer timer("---- merge preprocess");
  timer.set_lap_mode(true);
  // Has to precede the fusion: the rear path lifts the bright frame in place, then moves the luma
  // planes out of `state`.
  state.make_thumbnails();
  const Scene scene = measure_scene(state);
  const SharedImage luma =
      state.is_front() ? fuse_front(state, scene, timer) : fuse_rear(state, scene, timer);
  timer.set_lap_mode(false);
  HDR_LOGW(kLogLevelDebug, "end!!!!\n");
  return luma;
}

}  // namespace qohdr

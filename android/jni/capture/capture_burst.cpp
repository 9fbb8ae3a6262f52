/*
 * Keeps a burst's frames, thumbnails and reference index in step while frames are reordered, then
 * moves the burst into the fusion's input.
 */
#include "capture/capture_burst.h"

#include <utility>

namespace qohdr {

void CaptureBurst::exchange(int a, int b) {
  frames.exchange(a, b);
  // Thumbnails may be absent or fewer than the frames, so they are swapped only where both indexes
  // exist.
  if (static_cast<int>(thumbnails.YUV_bin4.size()) > std::max(a, b)) {
    cv::swap(thumbnails.YUV_bin4[a], thumbnails.YUV_bin4[b]);
  }
  if (reference == a) {
    reference = b;
  } else if (reference == b) {
    reference = a;
  }
}

FusionInput CaptureBurst::fusion_input() {
  // The exchanged members are left empty, so a second call would hand over no frames.
  return {.y_images = std::exchange(frames.y, {}),
          .uv_images = std::exchange(frames.uv, {}),
          .reference = fusion_reference.value_or(reference),
          .dark_masks = std::exchange(dark_masks, {}),
          .lux_index = capture.lux_index,
          .ev_step = ev_step,
          .discard_dark_frame = verdict.discard_dark_frame,
          .bright_frame_lifts_reference = bright_frame_lifts_reference,
          .faces = faces,
          .face_lock = face_lock,
          .exposures = capture.exposures};
}

}  // namespace qohdr

// The low-light capture of three frames, or of up to five. It has a time budget, and delivers an
// input frame rather than keep the user waiting.
#include "capture/capture_mode.h"
#include "capture/faces/box_mask.h"
#include "capture/frame_order.h"
#include "capture/mode_stages.h"
#include "deghost/deghost.h"
#include "image/sharpness.h"
#include "support/check.h"
#include "support/dump_config.h"
#include "support/log.h"

namespace qohdr {
namespace {

constexpr int kFusedFrames = 3;

}  // namespace

namespace low_light_capture {

bool order_frames(CaptureBurst& burst) {
  Capture& capture = burst.capture;
  HDR_LOGD("QOAI HDR 3_frame_LOWLIGHT MODE\n");
  burst.branch.log_inputs("hdrImplement_lowlight");
  QO_ASSERT(capture.frame_count() >= 3 && capture.frame_count() <= 5);
  capture.fallback = capture.frame(capture.args.meta.is_selfie() ? 2 : 1);
  HDR_LOGD("getGlobalBasePath: %s\n", get_dump_prefix());
  return true;
}

// A bracket is sorted darkest first, and takes the normal exposure, or the brighter of two darker
// frames; it is sorted here, not in the frame order, so that a capture without OpenCL dumps and
// delivers the frames as the host gave them. A longer burst keeps the host's order and takes frame
// 1, which deghosting fuses with frame 2 by their sharpness, measured here on the frames as they
// came.
int choose_reference(CaptureBurst& burst) {
  Capture& capture = burst.capture;
  const bool is_bracket = capture.frame_count() == 3;
  if (!is_bracket)
    burst.sharpness = {get_sharpness(capture.images[1]), get_sharpness(capture.images[2])};
  const auto& ev = capture.exposures.ev;
  const int ref = is_bracket && two_frames_are_darker(capture.exposures) ? 2 : 1;
  HDR_LOGD("------------evlist 0:%d, 1:%d, 2:%d----------------------\n", ev[0], ev[1], ev[2]);
  if (is_bracket) {
    HDR_LOGD("3frame_lowlight\n");
    sort_three_frames(capture);
  }
  capture.fallback = capture.frame(ref);
  // The fusion takes the host's faces for a mask alone, without their size.
  burst.faces = {host_face_mask(capture.args.meta, capture.size()).mask};
  return ref;
}

// Leaves a dark frame, the reference and a bright frame, with the reference in the middle.
void deghost(CaptureBurst& burst) {
  GpuFrames& frames = burst.frames;
  const int ref = burst.reference;
  const Deghost deghost = burst.deghosting();
  if (ref == 2) {
    std::vector<cv::Mat> dark_masks;
    HDRData small_frames;
    deghost.deghost_process(frames.y, frames.uv, dark_masks, small_frames, ref, /*zsl_uv=*/{},
                            burst.align_failed);
  } else if (frames.count() == kFusedFrames) {
    const CutOutCells& cut_out = frames.cut_outs[ref - 1];
    deghost.deghost_process_ll_2Frame(frames.y, frames.uv, ref, /*rebuild_dark=*/true,
                                      cut_out.searched, cut_out.replaced);
    burst.bright_frame_lifts_reference = true;
  } else {
    deghost.deghost_process_ll(frames.y, frames.uv, burst.sharpness, ref);
    burst.bright_frame_lifts_reference = true;
  }
  while (frames.count() > kFusedFrames) frames.drop_last();
  burst.exchange(1, ref);
}

}  // namespace low_light_capture
}  // namespace qohdr

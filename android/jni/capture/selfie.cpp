// The front camera's capture: three frames with the brightest as the reference, so that the face is
// well lit. It has a time budget, and delivers that frame rather than keep the user waiting.
#include "align/local_align.h"
#include "capture/capture_mode.h"
#include "capture/faces/box_mask.h"
#include "capture/flow_dump.h"
#include "capture/frame_order.h"
#include "capture/mode_stages.h"
#include "deghost/deghost.h"
#include "support/check.h"
#include "support/log.h"
#include "support/memory_cache.h"

namespace qohdr {
namespace {

constexpr int kFrames = 3;
constexpr int kReference = 2;

void log_entry(const Capture& capture) {
  const HDRMetaData& meta = capture.args.meta;
  HDR_LOGD("\n---selfie branch---\n");
  const auto& s = capture.exposures.sensitivity;
  HDR_LOGD("SSSSSSSSSSSSSensitivity %f %f\n", s[0], s[1]);
  HDR_LOGD("ZZZZZZZZZOOM %f\n", meta.zoom);
  HDR_LOGE("hdrImplement_selfie, image_size=%lu, %s\n", capture.images.size(), getVcsVersion());
  HDR_LOGD("======camera id = %d, rotate = %d =========\n", meta.config.camera_id, capture.rotate);
  HDR_LOGD("!!! REAL EV = %f\n", kUnmeasuredEv);  // this capture measures none
}

// A nearly white frame is no reference: the middle one takes over, and the darkest counts twice.
void replace_washed_out_reference(Capture& capture) {
  constexpr int kClipped = 252;
  constexpr double kMaxClippedShare = 0.65;
  const cv::Mat& brightest = capture.images[kReference];
  if (cv::countNonZero(brightest >= kClipped) <= kMaxClippedShare * brightest.total()) return;
  capture.exchange_frames(1, kReference);
  capture.fallback = capture.frame(kReference);
  capture.frame(0).copy_to(capture.frame(1));
}

}  // namespace

namespace selfie_capture {

bool order_frames(CaptureBurst& burst) {
  Capture& capture = burst.capture;
  log_entry(capture);
  QO_ASSERT(capture.args.meta.is_selfie());
  QO_ASSERT(capture.frame_count() == kFrames);
  sort_yuv_ascending_8UC1(capture.images, capture.images_uv, nullptr);
  capture.fallback = capture.frame(kReference);
  return true;
}

int choose_reference(CaptureBurst& burst) {
  replace_washed_out_reference(burst.capture);
  const BoxMask faces = host_face_mask(burst.args().meta, burst.capture.size());
  burst.faces = {faces.mask, faces.max_face_area};
  return kReference;
}

void align(CaptureBurst& burst) {
  Capture& capture = burst.capture;
  const std::vector<FlowPair> flows =
      localAlign(capture.args)
          .process(capture.images, capture.images_uv, burst.frames.y, burst.frames.uv,
                   burst.reference, burst.align_failed);
  dump_flows(flows);
  MyMemPool::instance().memcache_hook();
}

void deghost(CaptureBurst& burst) {
  burst.verdict =
      burst.deghosting().deghost_process(burst.frames.y, burst.frames.uv, burst.dark_masks,
                                         burst.thumbnails, burst.reference, {}, burst.align_failed);
}

}  // namespace selfie_capture
}  // namespace qohdr

// The front camera's capture: three frames with the brightest as the reference, so that the face is
// well lit. It has a time budget, and delivers that frame rather than keep the user waiting.
#include <algorithm>
#include <cmath>
#include <opencv2/imgproc.hpp>

#include "align/exposures.h"
#include "align/flow/camera_motion.h"
#include "align/global/parameters.h"
#include "align/global/rigid_motion.h"
#include "align/global/three_frames.h"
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

// How far a rigid move takes the corners of a frame, if no further than a hand's tremor does; -1
// for any other move, or none.
double tremor_move(const cv::Mat& move, cv::Size size) {
  constexpr double kMaxMove = 0.02;  // of the frame's diagonal
  if (move.empty()) return -1;
  const cv::Point2f last(size.width - 1.f, size.height - 1.f);
  const std::vector<cv::Point2f> corners = {{0, 0}, {last.x, 0}, {last.x, last.y}, {0, last.y}};
  std::vector<cv::Point2f> moved;
  cv::perspectiveTransform(corners, moved, move);
  double most = 0;
  for (size_t i = 0; i < corners.size(); ++i)
    most = std::max(most, cv::norm(moved[i] - corners[i]));
  return most <= kMaxMove * std::hypot(size.width, size.height) ? most : -1;
}

// Moves the middle frame to where the washed-out frame shows the scene, into `out`, by the camera's
// turn and shift between the two, found on what both show. Without a move that the tremor of a
// hand explains, the middle frame keeps its place. Returns whether it moved.
// `out` may hold the washed-out frame's pixels: it is written once the motion is found.
bool move_to_washed_out_place(const YuvPlanes& middle, const cv::Mat& washed_out,
                              const YuvPlanes& out) {
  constexpr double kLeastMove = 0.25;  // pixels; below it, a warp would only soften the frame
  GLOBAL_ALIGN_PARA params;
  load_global_align_params(params);
  // Brightened to the washed-out frame, the middle frame clips where that frame does, and a block
  // that the clip cuts is cut alike in both.
  const BinnedLuma washed_binned(washed_out);
  cv::Mat brightened;
  cv::LUT(middle.y, brightening_curve(BinnedLuma(middle.y), washed_binned), brightened);
  const cv::Mat move = rigid_motion(params, brightened, washed_out);
  const double distance = tremor_move(move, middle.y.size());
  HDR_LOGD("selfie middle frame to the washed-out place: %.2f px\n", distance);
  if (distance < kLeastMove) return false;
  warp_yuv_planes(middle, out, move, cv::INTER_LINEAR, cv::BORDER_REPLICATE);
  return true;
}

// A nearly white frame is no reference: the middle one takes over, and the darkest counts twice.
// The host holds the washed-out frame as its reference, and a hand moves between exposures, so the
// middle frame takes that frame's place too where it can, and the picture stands where the host's
// does.
void replace_washed_out_reference(Capture& capture) {
  constexpr int kClipped = 252;
  constexpr double kMaxClippedShare = 0.65;
  const cv::Mat& brightest = capture.images[kReference];
  if (cv::countNonZero(brightest >= kClipped) <= kMaxClippedShare * brightest.total()) return;
  // The washed-out frame's planes receive the moved middle frame, or else the middle frame's own
  // planes take the reference's place; the planes left in the middle get the copy of the darkest.
  if (!move_to_washed_out_place(capture.frame(1), brightest, capture.frame(kReference))) {
    capture.exchange_frames(1, kReference);
  }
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
                   burst.reference, burst.align_failed, /*earlier_work=*/nullptr,
                   &burst.frames.unfilled, &burst.frames.cut_outs);
  dump_flows(flows);
  // The flows come in pixels of the frame, twice those of their level.
  std::vector<FlowPair> level_1;
  for (const auto& [x, y] : flows) level_1.emplace_back(x / 2, y / 2);
  burst.copied_cells = cells_the_flow_copied(level_1, burst.capture.size());
  MyMemPool::instance().memcache_hook();
}

void deghost(CaptureBurst& burst) {
  burst.verdict = burst.deghosting().deghost_process(
      burst.frames.y, burst.frames.uv, burst.dark_masks, burst.thumbnails, burst.reference,
      /*zsl_uv=*/{}, burst.align_failed, burst.frames.unfilled, burst.frames.filled(),
      burst.copied_cells);
}

}  // namespace selfie_capture
}  // namespace qohdr

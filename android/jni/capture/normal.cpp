// The normal capture: a bracket of three frames, a bracket and a zero-shutter-lag frame, or five
// staggered frames.
#include <cmath>
#include <numbers>

#include "capture/capture_mode.h"
#include "capture/frame_order.h"
#include "capture/mode_stages.h"
#include "capture/scene_motion.h"
#include "deghost/deghost.h"
#include "finish/guided_filter.h"
#include "fusion/statistics/face_lock.h"
#include "support/check.h"
#include "support/log.h"
#include "support/memory_cache.h"

namespace qohdr {
namespace {

// What the four-frame fusion of the last capture decided, so that the next capture of the same
// scene repeats it. The three-frame fusion keeps nothing between captures. Captures run one at a
// time.
Face_relate_para scene_lock;

void log_entry(const Capture& capture) {
  const HDRMetaData& meta = capture.args.meta;
  const auto& s = capture.exposures.sensitivity;
  const auto& ev = capture.exposures.ev;
  HDR_LOGD("DISABLE MEMCACHE\n");
  HDR_LOGD("\n---normal branch---\n");
  HDR_LOGD("SSSSSSSSSSSSSensitivity %f %f %f, ev %d %d %d\n", s[0], s[1], s[2], ev[0], ev[1],
           ev[2]);
  HDR_LOGE("ZSLZSLZSLZSLZSLZSLZSLZSLZSLZSLZSLZSLZSLZSLZSLZSLZSLZSL");
  HDR_LOGE_ALWAYS("ZSLLLLLLLLLLLLLLLLLLLLLLLLLLLL%d\n", meta.zsl_mode);
  HDR_LOGD("ZZZZZZZZZOOM %f\n", meta.zoom);
  HDR_LOGE("hdrImplement, image_size=%lu, %s\n", capture.images.size(), getVcsVersion());
  HDR_LOGD("======camera id = %d, rotate = %d =========\n", meta.config.camera_id, capture.rotate);
}

// From the reports in the host's order.
void read_reports(Capture& capture) {
  constexpr float kUsualRatio = 8;
  HdrImplementArgs& args = capture.args;
  const ExposureReports& reports = capture.exposures;
  const auto& s = reports.sensitivity;
  args.sensitivity_ratio =
      s[0] > 0 && s[1] > 0 ? s[0] * reports.linear_gain[1] / s[1] : kUsualRatio;
  args.use_zsl_input = args.meta.zsl_mode == 4 || args.meta.zsl_mode == 13;
}

bool are_equally_bright(const cv::Mat& a, const cv::Mat& b) {
  constexpr float kMaxMeanDifference = 5;  // grey levels
  const float sum_difference = std::abs(binned_brightness(a) - binned_brightness(b));
  return sum_difference / static_cast<float>((a.size() / 4).area()) <= kMaxMeanDifference;
}

// A rear camera's four frames come as a dark, a normal and a bright frame, then the
// zero-shutter-lag frame, exposed as the dark one: EV -12, 0, +12, -12, say. The exchange brings
// the zero-shutter-lag frame to the front, where it stands in for the dark frame and may become the
// reference. The bracket's dark frame goes last: the fusion leaves it out, and deghosting uses it
// only when the zero-shutter-lag frame is the reference. The exposure slots stay: the fourth report
// overwrites the first, and both belong to dark frames.
void order_by_exposure(Capture& capture) {
  HdrImplementArgs& args = capture.args;
  const bool is_front = args.meta.is_selfie();
  if (capture.frame_count() == 3 && is_front) {
    sort_yuv_ascending_8UC1(capture.images, capture.images_uv,
                            capture.exposures.sensitivity.data());
  } else if (capture.frame_count() == 3) {
    sort_three_frames(capture);
  } else if (capture.frame_count() == 4 && !is_front) {
    capture.exchange_frames(0, 3);
    args.extra_frame_usable = are_equally_bright(capture.images[3], capture.images[0]);
  } else if (capture.frame_count() == 5) {
    args.five_frames = args.extra_frame_usable = args.has_zsl_frame = true;
  }
}

// How far the dark frame really lies below the reference: negative, in sixths of a stop. Slot 1
// holds the normal frame's report; slot 0 the dark frame's, but for five frames, whose darkest is
// in slot 3.
float measure_ev(const Capture& capture) {
  const auto& s = capture.exposures.sensitivity;
  const float normal = s[1];
  const float dark = capture.frame_count() == 5 ? s[3] : s[0];
  if (!(normal > 0 && dark > 0)) return kUnmeasuredEv;
  const double ev = -6 * (std::log(normal / dark) / std::numbers::ln2);
  return std::isfinite(ev) ? static_cast<float>(ev) : kUnmeasuredEv;
}

// Only on these cameras may the zero-shutter-lag frame of a four-frame burst become the reference.
bool has_zsl_candidate(const Capture& capture) {
  const int camera = capture.args.meta.config.camera_id;
  return capture.args.extra_frame_usable && capture.frame_count() == 4 &&
         (camera == REAR_CAMERA1 || camera == REAR_EXTRA_WIDE);
}

// Whether the highlights moved between the zero-shutter-lag frame and the bracket's dark frame,
// which are exposed alike, where the former may become the reference.
bool zsl_highlights_moved(const Capture& capture) {
  const float zoom = capture.args.meta.zoom;
  return has_zsl_candidate(capture) && zoom >= 0.5f && zoom <= 1.1f &&
         highlights_moved(capture.images[0], capture.images[3]);
}

int reference_for(const Capture& capture, bool zsl_highlight_moved) {
  constexpr float kMaxSensitivityRatio = 17;
  constexpr int kMinRawEv = -12;
  const HDRMetaData& meta = capture.args.meta;
  const auto& s = capture.exposures.sensitivity;
  if (two_frames_are_darker(capture.exposures)) return 2;
  if (capture.args.five_frames) return 0;
  if (meta.is_selfie()) return 2;
  const bool takes_zsl_frame = zsl_highlight_moved && meta.zoom < 1.001 &&
                               s[0] / (s[1] + 1) < kMaxSensitivityRatio &&
                               capture.raw_frame_ev >= kMinRawEv;
  return takes_zsl_frame ? 0 : 1;
}

// The fusion measures the faces on the reference, so they must stand where the reference shows
// them. They are looked for on the middle frame, which is a bracket's reference; where the two
// others are darker, the brightest is the reference, and a face found on the middle frame, taken at
// another moment, counts only where the brightest shows it too. Otherwise a thing that moved
// between the frames would move the face, and with it the tone of the whole picture.
int face_reference(const Capture& capture) {
  return two_frames_are_darker(capture.exposures) ? 2 : 1;
}

// The extra frame: a five-frame burst's last, else a four-frame burst's zero-shutter-lag frame,
// which order_by_exposure() brought to the front.
int extra_frame(const Capture& capture) { return capture.args.five_frames ? 4 : 0; }

bool wants_chroma_denoise(const Capture& capture, int ref) {
  const bool is_unzoomed = std::abs(capture.args.meta.zoom - 1) < 0.001;
  return capture.args.five_frames || (ref == 0 && has_zsl_candidate(capture) && is_unzoomed);
}

void filter_extra_chroma(Capture& capture) {
  const int frame = extra_frame(capture);
  ocl_guided_filter_yuv(capture.images[frame], capture.images_uv[frame],
                        {.r = 4, .eps = 637.5f, .scale = 8});
}

// The normal capture's pipelines take their reference at a fixed place: the third of four frames,
// the last of a front camera's three, else the second. There it is not always the frame that the
// others were aligned onto: not a zero-shutter-lag or five-frame burst's reference, nor a front
// camera's where two frames are darker.
int fusion_reference(const CaptureBurst& burst) {
  if (burst.frames.count() == 4) return 2;
  return burst.args().meta.is_selfie() ? 2 : 1;
}

// The extra frame has served deghosting. The fusion takes the others darkest first, but for a burst
// with two darker frames, where the reference comes second.
void order_for_fusion(CaptureBurst& burst) {
  if (burst.frames.count() > 3) burst.frames.drop_last();
  if (burst.frames.count() == 4) {
    burst.exchange(0, 3);
    burst.exchange(1, 2);
  }
  if (two_frames_are_darker(burst.capture.exposures)) burst.exchange(1, 2);
  burst.fusion_reference = fusion_reference(burst);
  burst.face_lock = &scene_lock;
}

}  // namespace

namespace normal_capture {

bool order_frames(CaptureBurst& burst) {
  Capture& capture = burst.capture;
  log_entry(capture);
  QO_ASSERT(capture.frame_count() >= 3 && capture.frame_count() <= 5);
  read_reports(capture);
  order_by_exposure(capture);
  // Until the reference is chosen, the frame that the exposures alone make it: a failure or a
  // device without OpenCL then delivers that frame, not the middle one of two darker frames.
  capture.fallback = capture.frame(reference_for(capture, /*zsl_highlight_moved=*/false));
  burst.ev_step = measure_ev(capture);
  HDR_LOGD("!!! REAL EV = %f\n", burst.ev_step);
  // The faces are searched for on a frame fixed by the order alone, whichever becomes the
  // reference.
  burst.face_search =
      FaceTask::find_faces(capture, FaceTask::Rear::kNormal, face_reference(capture));
  return true;
}

int choose_reference(CaptureBurst& burst) {
  Capture& capture = burst.capture;
  const int ref = reference_for(capture, zsl_highlights_moved(capture));
  capture.fallback = capture.frame(ref);
  if (capture.args.extra_frame_usable)
    burst.zsl_uv = capture.images_uv[extra_frame(capture)].clone();
  if (wants_chroma_denoise(capture, ref)) filter_extra_chroma(capture);
  return ref;
}

void align(CaptureBurst& burst) {
  align_by_zoom(burst);
  MyMemPool::instance().memcache_hook();
}

void deghost(CaptureBurst& burst) {
  burst.verdict = burst.deghosting().deghost_process(
      burst.frames.y, burst.frames.uv, burst.dark_masks, burst.thumbnails, burst.reference,
      burst.zsl_uv, burst.align_failed, burst.frames.unfilled, burst.frames.filled());
  order_for_fusion(burst);
}

void deliver(CaptureBurst& burst, ClImage& fused_luma) {
  deliver_fused(burst, fused_luma);
  // Where highlights moved, the frame from the moment of the shutter beats a fusion without them.
  const HdrImplementArgs& args = burst.args();
  if (args.use_zsl_input && burst.verdict.discard_dark_frame && args.host_wants_output()) {
    burst.capture.deliver_fallback();
  }
}

}  // namespace normal_capture
}  // namespace qohdr

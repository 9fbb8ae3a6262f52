// The normal capture: a bracket of three frames, a bracket and a zero-shutter-lag frame, or five
// staggered frames.
#include <cmath>
#include <numbers>

#include "align/local_align.h"
#include "capture/branch_scope.h"
#include "capture/faces/face_tasks.h"
#include "capture/frame_order.h"
#include "capture/scene_motion.h"
#include "deghost/deghost.h"
#include "finish/guided_filter.h"
#include "fusion/merge_mertens.h"
#include "support/capture_state.h"
#include "support/check.h"
#include "support/log.h"
#include "support/memory_cache.h"
#include "support/thread_pool.h"

namespace qohdr {
namespace {

void log_entry(const Capture& capture) {
  const HDRMetaData& meta = capture.args.meta;
  const auto& s = qohdr_Sensitivity;
  HDR_LOGD("DISABLE MEMCACHE\n");
  HDR_LOGD("\n---normal branch---\n");
  HDR_LOGD("SSSSSSSSSSSSSensitivity %f %f %f, ev %d %d %d\n", s[0], s[1], s[2], qohdr_EV[0],
           qohdr_EV[1], qohdr_EV[2]);
  HDR_LOGE("ZSLZSLZSLZSLZSLZSLZSLZSLZSLZSLZSLZSLZSLZSLZSLZSLZSLZSL");
  HDR_LOGE_ALWAYS("ZSLLLLLLLLLLLLLLLLLLLLLLLLLLLL%d\n", meta.zsl_mode);
  HDR_LOGD("ZZZZZZZZZOOM %f\n", meta.zoom);
  HDR_LOGE("hdrImplement, image_size=%lu, %s\n", capture.images.size(), getVcsVersion());
  HDR_LOGD("======camera id = %d, rotate = %d =========\n", meta.config.camera_id, capture.rotate);
}

// From the reports in the host's order.
void read_reports(HdrImplementArgs& args) {
  constexpr float kUsualRatio = 8;
  const auto& s = qohdr_Sensitivity;
  args.sensitivity_ratio = s[0] > 0 && s[1] > 0 ? s[0] * qohdr_LinearGain[1] / s[1] : kUsualRatio;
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
void order_frames(Capture& capture) {
  HdrImplementArgs& args = capture.args;
  const bool is_front = args.meta.is_selfie();
  if (capture.frame_count() == 3 && is_front) {
    sort_yuv_ascending_8UC1(capture.images, capture.images_uv, qohdr_Sensitivity.data());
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
float measure_ev(int frame_count) {
  const auto& s = qohdr_Sensitivity;
  const float normal = s[1];
  const float dark = frame_count == 5 ? s[3] : s[0];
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

bool zsl_highlights_moved(const Capture& capture) {
  const float zoom = capture.args.meta.zoom;
  return has_zsl_candidate(capture) && zoom >= 0.5f && zoom <= 1.1f &&
         highlights_moved(capture.images[0], capture.images[3]);
}

int choose_reference(const Capture& capture, bool zsl_highlight_moved) {
  constexpr float kMaxSensitivityRatio = 17;
  constexpr int kMinRawEv = -12;
  const HDRMetaData& meta = capture.args.meta;
  if (two_frames_are_darker()) return 2;
  if (capture.args.five_frames) return 0;
  if (meta.is_selfie()) return 2;
  const bool takes_zsl_frame =
      zsl_highlight_moved && meta.zoom < 1.001 &&
      qohdr_Sensitivity[0] / (qohdr_Sensitivity[1] + 1) < kMaxSensitivityRatio &&
      qohdr_RawFrameEV >= kMinRawEv;
  return takes_zsl_frame ? 0 : 1;
}

int extra_frame(const Capture& capture) { return capture.args.five_frames ? 4 : 0; }

bool wants_chroma_denoise(const Capture& capture, int ref) {
  const bool is_unzoomed = std::abs(capture.args.meta.zoom - 1) < 0.001;
  return capture.args.five_frames || (ref == 0 && has_zsl_candidate(capture) && is_unzoomed);
}

void chroma_guided_filter_task(Capture& capture) {
  const int frame = extra_frame(capture);
  ocl_guided_filter_yuv(capture.images[frame], capture.images_uv[frame],
                        {.r = 4, .eps = 637.5f, .scale = 8});
}

// The extra frame has served deghosting. The fusion takes the others darkest first, but for a burst
// with two darker frames, where the reference comes second.
void order_for_fusion(GpuFrames& frames, HDRData& small_frames) {
  const auto exchange = [&](int a, int b) {
    frames.exchange(a, b);
    cv::swap(small_frames.YUV_bin4.at(a), small_frames.YUV_bin4.at(b));
  };
  if (frames.count() > 3) frames.drop_last();
  if (frames.count() == 4) {
    exchange(0, 3);
    exchange(1, 2);
  }
  if (two_frames_are_darker()) exchange(1, 2);
}

}  // namespace

void hdrImplement(Capture& capture) {
  BranchScope branch(capture, {"I", "hdrImplement", "hdrImplement ALL"});
  HdrImplementArgs& args = capture.args;
  const std::vector<cv::Mat>& images = capture.images;
  log_entry(capture);
  QO_ASSERT(images.size() >= 3 && images.size() <= 5);

  read_reports(args);
  order_frames(capture);
  capture.fallback = capture.frame(args.meta.is_selfie() ? 2 : 1);
  const float ev_step = measure_ev(capture.frame_count());
  HDR_LOGD("!!! REAL EV = %f\n", ev_step);

  TaskGroup side_task;
  branch.begin_stage(stage::kStartOpencl);
  const auto opencl_init_task = [&] { branch.start_opencl(); };
  side_task.run(opencl_init_task);
  branch.begin_stage(stage::kSelectFrames);
  // The faces are searched for on a frame fixed by the order alone, whichever becomes the
  // reference, so the search runs while OpenCL is set up.
  FaceTask faces = FaceTask::find_faces(capture, FaceTask::Rear::kNormal);
  const bool zsl_highlight_moved = zsl_highlights_moved(capture);
  side_task.wait();
  if (branch.ends_for_lack_of_opencl()) return;

  branch.dump_inputs();
  const int ref = choose_reference(capture, zsl_highlight_moved);
  HDR_LOGD("!!!!! ref = %d !!!!!\n", ref);
  capture.fallback = capture.frame(ref);
  cv::Mat unfiltered_uv;
  if (args.extra_frame_usable) unfiltered_uv = capture.images_uv[extra_frame(capture)].clone();

  branch.begin_stage(stage::kDenoiseChroma);
  if (wants_chroma_denoise(capture, ref))
    side_task.run([&] { chroma_guided_filter_task(capture); });

  branch.begin_stage(stage::kAlign);
  GpuFrames frames(capture.frame_count(), capture.size());
  side_task.wait();
  bool align_failed = false;
  localAlign(args).process_zoom(images, capture.images_uv, frames.y, frames.uv, ref, align_failed);
  branch.dump_aligned(frames);
  MyMemPool::instance().memcache_hook();
  args.notify_host();

  branch.begin_deghosting(ref);
  std::vector<cv::Mat> dark_masks;
  HDRData small_frames;
  const DeghostVerdict verdict = Deghost(args).deghost_process(
      frames.y, frames.uv, dark_masks, small_frames, ref, unfiltered_uv, align_failed);
  order_for_fusion(frames, small_frames);
  branch.dump_deghosted(frames);

  branch.begin_stage(stage::kFuse);
  const SharedImage fused = MyMergeMertens(capture.opencl_ready, args)
                                .process({.y_images = std::move(frames.y),
                                          .uv_images = std::move(frames.uv),
                                          .dark_masks = std::move(dark_masks),
                                          .lux_index = capture.lux_index,
                                          .ev_step = ev_step,
                                          .discard_dark_frame = verdict.discard_dark_frame,
                                          .faces = faces.join()},
                                         small_frames, capture.output.uv);
  if (args.host_wants_output()) read_fused_luma(*fused, capture.output.y);
  branch.dump_result(capture.output);

  // Where highlights moved, the frame from the moment of the shutter beats a fusion without them.
  if (args.use_zsl_input && verdict.discard_dark_frame && args.host_wants_output())
    capture.deliver_fallback();
  capture.defer_release = true;
  branch.finish();
}

}  // namespace qohdr

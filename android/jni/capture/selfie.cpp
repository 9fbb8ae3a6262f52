// The front camera's capture: three frames with the brightest as the reference, so that the face is
// well lit. It has a time budget, and delivers that frame rather than keep the user waiting.
#include "align/local_align.h"
#include "capture/branch_scope.h"
#include "capture/faces/box_mask.h"
#include "capture/flow_dump.h"
#include "capture/frame_order.h"
#include "deghost/deghost.h"
#include "fusion/merge_mertens.h"
#include "support/capture_state.h"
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
  HDR_LOGD("SSSSSSSSSSSSSensitivity %f %f\n", qohdr_Sensitivity[0], qohdr_Sensitivity[1]);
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

void hdrImplement_selfie(Capture& capture) {
  BranchScope branch(capture, {"IS", "hdrImplement_selfie", "hdrImplement ALL"});
  const HdrImplementArgs& args = capture.args;
  const std::vector<cv::Mat>& images = capture.images;
  log_entry(capture);
  QO_ASSERT(args.meta.is_selfie());
  QO_ASSERT(images.size() == 3);

  branch.begin_stage(stage::kStartOpencl);
  sort_yuv_ascending_8UC1(capture.images, capture.images_uv, nullptr);
  capture.fallback = capture.frame(kReference);
  branch.start_opencl();
  if (branch.ends_for_lack_of_opencl()) return;
  capture.deliver_fallback();  // in case time runs out
  branch.dump_inputs();
  replace_washed_out_reference(capture);
  HDR_LOGD("!!!!! ref = %d !!!!!\n", kReference);

  branch.begin_stage(stage::kDenoiseChroma);
  branch.begin_stage(stage::kFindFaces);
  const BoxMask faces = host_face_mask(args.meta, capture.size());

  branch.begin_stage(stage::kAlign);
  GpuFrames frames(kFrames, capture.size());
  bool align_failed = false;
  const std::vector<FlowPair> flows = localAlign(args).process(images, capture.images_uv, frames.y,
                                                               frames.uv, kReference, align_failed);
  if (branch.is_out_of_time()) return;
  dump_flows(flows);
  branch.dump_aligned(frames);
  MyMemPool::instance().memcache_hook();
  args.notify_host();

  branch.begin_stage(stage::kBeforeDeghost);
  branch.begin_deghosting(kReference);
  std::vector<cv::Mat> dark_masks;
  HDRData small_frames;
  Deghost(args).deghost_process(frames.y, frames.uv, dark_masks, small_frames, kReference, {},
                                align_failed);
  if (branch.is_out_of_time()) return;
  branch.dump_deghosted(frames);

  branch.begin_stage(stage::kFuse);
  const SharedImage fused = MyMergeMertens(capture.opencl_ready, args)
                                .process_selfie({.y_images = std::move(frames.y),
                                                 .uv_images = std::move(frames.uv),
                                                 .dark_masks = std::move(dark_masks),
                                                 .faces = {faces.mask, faces.max_face_area}},
                                                small_frames, capture.output.uv);

  branch.begin_stage(stage::kDenoise);
  if (args.host_wants_output()) read_fused_luma(*fused, capture.output.y);
  branch.dump_result(capture.output);
  branch.begin_stage(stage::kTeardown);
}

}  // namespace qohdr

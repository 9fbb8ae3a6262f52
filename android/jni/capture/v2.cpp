// The normal capture of the products "tqr" and "tarqi", for front and rear cameras.
#include "align/local_align.h"
#include "capture/branch_scope.h"
#include "capture/faces/face_tasks.h"
#include "capture/flow_dump.h"
#include "capture/frame_order.h"
#include "capture/padded_burst.h"
#include "deghost/deghost.h"
#include "finish/denoise.h"
#include "fusion/merge_mertens.h"
#include "gpu/opencl_resource.h"
#include "support/capture_state.h"
#include "support/check.h"
#include "support/log.h"
#include "support/memory_cache.h"

namespace qohdr {
namespace {

// Skin takes more smoothing; with a mask of the person, nothing else gets any.
SharedImage denoised_portrait(const ClImage& fused, const cv::Mat& face_mask) {
  constexpr float kOnPerson = 3, kEverywhere = 2;
  const SharedImage mask = face_mask.empty() ? nullptr : make_cli_copy(face_mask);
  SharedImage denoised = make_cli(fused.dims(), CV_8UC1);
  ocl_denoise(fused, *denoised, mask, mask ? kOnPerson : kEverywhere);
  return denoised;
}

}  // namespace

void hdrImplement_v2(Capture& capture) {
  const HdrImplementArgs& args = capture.args;
  const std::vector<cv::Mat>& images = capture.images;
  HDR_LOGD("QOAI_HDR_CAMERA_ID %d\n", args.meta.config.camera_id);
  HDR_LOGD("QOAI_HDR_ROTATE %d\n", capture.rotate);
  HDR_LOGD("QOAI_HDR_ZOOM %f\n", args.meta.zoom);
  BranchScope branch(capture, {"I2", "hdrImplement_v2", "hdrImplement_v2 ALL"});
  branch.log_inputs("hdrImplement");
  QO_ASSERT(images.size() == 3);
  const bool is_front = args.meta.is_selfie();
  const int ref = is_front ? 2 : 1;

  PaddedBurst padded(capture);

  branch.begin_stage(stage::kStartOpencl);
  branch.start_opencl();
  branch.begin_stage(stage::kSortInputs);
  // The sort moves headers only, and lets a capture without OpenCL deliver the middle exposure.
  if (!is_front) sort_yuv_ascending_8UC1(capture.images, capture.images_uv, nullptr);
  capture.fallback = padded.without_padding(capture.frame(ref));
  if (branch.ends_for_lack_of_opencl()) return;
  branch.dump_inputs();

  branch.begin_stage(stage::kAlign);
  FaceTask faces = FaceTask::find_faces(capture, FaceTask::Rear::kV2);
  GpuFrames frames(capture.frame_count(), capture.size());
  bool global_ghost = false;
  int global_ghost_sum = 0;
  const std::vector<FlowPair> flows = localAlign(args).process(
      images, capture.images_uv, frames.y, frames.uv, ref, global_ghost, global_ghost_sum);

  branch.begin_stage("destory caches");
  if (!is_front) MyMemPool::instance().clear();
  dump_flows(flows);
  branch.dump_aligned(frames);
  args.notify_host();

  OpenclResource::instance().print_gpu_mem_pool("before_deghost");
  branch.begin_deghosting(ref);
  std::vector<cv::Mat> dark_masks;
  HDRData small_frames;
  const DeghostVerdict verdict = Deghost(args).deghost_process_v2(
      frames.y, frames.uv, dark_masks, small_frames.YUV_bin4, ref, global_ghost, global_ghost_sum);
  branch.dump_deghosted(frames);

  branch.begin_stage(stage::kFuse);
  const FaceMask found = faces.join();
  SharedImage fused = MyMergeMertens(capture.opencl_ready, args)
                          .process_v2({.y_images = std::move(frames.y),
                                       .uv_images = std::move(frames.uv),
                                       .dark_masks = std::move(dark_masks),
                                       .lux_index = capture.lux_index,
                                       .discard_dark_frame = verdict.discard_dark_frame,
                                       .faces = found},
                                      small_frames, padded.result().uv);

  branch.begin_stage("post process");
  if (is_front) fused = denoised_portrait(*fused, found.mask);
  read_fused_luma(*fused, padded.result().y);

  branch.begin_stage("post process_1");
  padded.deliver();
  branch.dump_result(padded.result(), "final.bmp");
  branch.finish();
}

}  // namespace qohdr

// The normal capture of the products "tqr" and "tarqi", for front and rear cameras.
#include "align/flow/camera_motion.h"
#include "align/local_align.h"
#include "capture/capture_mode.h"
#include "capture/faces/face_tasks.h"
#include "capture/flow_dump.h"
#include "capture/frame_order.h"
#include "capture/mode_stages.h"
#include "capture/top_padded_burst.h"
#include "deghost/deghost.h"
#include "finish/denoise.h"
#include "gpu/opencl_resource.h"
#include "support/check.h"
#include "support/log.h"
#include "support/memory_cache.h"

namespace qohdr {
namespace {

// How far, in pixels, the bright frame's flow may leave the camera's motion before the frame is
// repaired from the reference there.
constexpr float kOffCameraMotion = 2;

// Skin takes more smoothing; with a mask of the person, nothing else gets any.
SharedImage denoised_portrait(const ClImage& fused, const cv::Mat& face_mask) {
  constexpr float kOnPerson = 3, kEverywhere = 2;
  const SharedImage mask = face_mask.empty() ? nullptr : make_cli_copy(face_mask);
  SharedImage denoised = make_cli(fused.dims(), CV_8UC1);
  ocl_denoise(fused, *denoised, mask, mask ? kOnPerson : kEverywhere);
  return denoised;
}

}  // namespace

namespace v2_capture {

bool order_frames(CaptureBurst& burst) {
  Capture& capture = burst.capture;
  const HdrImplementArgs& args = capture.args;
  HDR_LOGD("QOAI_HDR_CAMERA_ID %d\n", args.meta.config.camera_id);
  HDR_LOGD("QOAI_HDR_ROTATE %d\n", capture.rotate);
  HDR_LOGD("QOAI_HDR_ZOOM %f\n", args.meta.zoom);
  burst.branch.log_inputs("hdrImplement");
  QO_ASSERT(capture.frame_count() == 3);
  const bool is_front = args.meta.is_selfie();
  burst.padded.emplace(capture);
  // The sort moves headers only, and lets a capture without OpenCL deliver the middle exposure.
  if (!is_front) sort_yuv_ascending_8UC1(capture.images, capture.images_uv, nullptr);
  capture.fallback = burst.padded->without_padding(capture.frame(is_front ? 2 : 1));
  return true;
}

int choose_reference(CaptureBurst& burst) { return burst.args().meta.is_selfie() ? 2 : 1; }

void align(CaptureBurst& burst) {
  Capture& capture = burst.capture;
  const bool is_front = capture.args.meta.is_selfie();
  burst.face_search = FaceTask::find_faces(capture, FaceTask::Rear::kV2, /*reference=*/1);
  const std::vector<FlowPair> flows =
      localAlign(capture.args)
          .process(capture.images, capture.images_uv, burst.frames.y, burst.frames.uv,
                   burst.reference, burst.global_ghost, burst.global_ghost_sum,
                   &burst.frames.unfilled, &burst.untrusted_dark_cells, &burst.frames.cut_outs);
  burst.branch.begin_stage("destory caches");
  if (!is_front) MyMemPool::instance().clear();
  dump_flows(flows);
  if (is_front) {
    // Aligned to the brightest frame, a darker frame's flow that followed a thing drags what lay
    // around its old place along.
    burst.copied_cells = cells_the_flow_copied(flows, burst.frames.y[0]->dims());
  } else {
    // Where the bright frame's flow followed something that moved, it drags the background along.
    const Flow bright_flow{cv::Mat1f(flows[1].first), cv::Mat1f(flows[1].second)};
    burst.untrusted_bright_cells =
        cells_off_camera_motion(bright_flow, burst.frames.y[0]->dims(), kOffCameraMotion);
  }
}

void deghost(CaptureBurst& burst) {
  OpenclResource::instance().print_gpu_mem_pool("before_deghost");
  burst.verdict = burst.deghosting().deghost_process_v2(
      burst.frames.y, burst.frames.uv, burst.dark_masks, burst.thumbnails.YUV_bin4, burst.reference,
      burst.global_ghost, burst.global_ghost_sum, burst.frames.unfilled,
      burst.untrusted_bright_cells, burst.untrusted_dark_cells, burst.copied_cells,
      burst.frames.filled());
}

void deliver(CaptureBurst& burst, ClImage& fused_luma) {
  burst.branch.begin_stage("post process");
  SharedImage denoised;
  if (burst.args().meta.is_selfie()) denoised = denoised_portrait(fused_luma, burst.faces.mask);
  read_fused_luma(denoised ? *denoised : fused_luma, burst.result().y);
  burst.branch.begin_stage("post process_1");
  burst.padded->deliver();
}

}  // namespace v2_capture
}  // namespace qohdr

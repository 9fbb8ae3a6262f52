// The low-light capture of three frames, or of up to five. It has a time budget, and delivers an
// input frame rather than keep the user waiting.
#include "align/local_align.h"
#include "capture/branch_scope.h"
#include "capture/faces/box_mask.h"
#include "capture/frame_order.h"
#include "deghost/deghost.h"
#include "fusion/merge_mertens.h"
#include "image/sharpness.h"
#include "support/capture_state.h"
#include "support/check.h"
#include "support/dump_config.h"
#include "support/log.h"

namespace qohdr {
namespace {

constexpr int kFusedFrames = 3;

// Leaves a dark frame, the reference and a bright frame in the first three slots.
void deghost(const HdrImplementArgs& args, GpuFrames& frames, int ref, bool align_failed,
             const std::vector<float>& sharpness) {
  const Deghost deghost(args);
  if (ref == 2) {
    std::vector<cv::Mat> dark_masks;
    HDRData small_frames;
    deghost.deghost_process(frames.y, frames.uv, dark_masks, small_frames, ref, {}, align_failed);
  } else if (frames.count() == kFusedFrames) {
    deghost.deghost_process_ll_2Frame(frames.y, frames.uv, ref, /*rebuild_dark=*/true);
  } else {
    deghost.deghost_process_ll(frames.y, frames.uv, sharpness, ref);
  }
  while (frames.count() > kFusedFrames) frames.drop_last();
}

}  // namespace

void hdrImplement_ll(Capture& capture) {
  HDR_LOGD("QOAI HDR 3_frame_LOWLIGHT MODE\n");
  BranchScope branch(capture, {"IL", "hdrImplement_ll", "hdrImplement_ll ALL"});
  const HdrImplementArgs& args = capture.args;
  const std::vector<cv::Mat>& images = capture.images;
  branch.log_inputs("hdrImplement_lowlight");
  QO_ASSERT(images.size() >= 3 && images.size() <= 5);
  const bool is_bracket = capture.frame_count() == 3;

  branch.begin_stage(stage::kStartOpencl);
  capture.fallback = capture.frame(args.meta.is_selfie() ? 2 : 1);
  branch.start_opencl();
  if (branch.ends_for_lack_of_opencl()) return;
  capture.deliver_fallback();  // in case time runs out
  HDR_LOGD("getGlobalBasePath: %s\n", get_dump_prefix());
  branch.dump_inputs();

  branch.begin_stage(stage::kPickReference);
  std::vector<float> sharpness;  // of the two frames that a longer burst averages
  if (!is_bracket) sharpness = {get_sharpness(images[1]), get_sharpness(images[2])};
  const int ref = is_bracket && two_frames_are_darker() ? 2 : 1;
  HDR_LOGD("------------evlist 0:%d, 1:%d, 2:%d----------------------\n", qohdr_EV[0], qohdr_EV[1],
           qohdr_EV[2]);
  HDR_LOGD("Pick %d as ref\n", ref);

  branch.begin_stage(stage::kAlign);
  if (is_bracket) {
    HDR_LOGD("3frame_lowlight\n");
    sort_three_frames(capture);
  }
  capture.fallback = capture.frame(ref);
  // The fusion takes the host's faces for a mask alone, without their size.
  const FaceMask faces{host_face_mask(args.meta, capture.size()).mask};
  GpuFrames frames(capture.frame_count(), capture.size());
  bool align_failed = false;
  localAlign(args).process_zoom(images, capture.images_uv, frames.y, frames.uv, ref, align_failed);
  if (branch.is_out_of_time()) return;
  branch.dump_aligned(frames);
  args.notify_host();

  branch.begin_deghosting(ref);
  deghost(args, frames, ref, align_failed, sharpness);
  if (branch.is_out_of_time()) return;
  branch.dump_deghosted(frames);

  branch.begin_stage(stage::kFuse);
  frames.exchange(1, ref);  // the fusion wants the reference in the middle
  HDR_LOG_HERE();
  const SharedImage fused =
      MyMergeMertens(capture.opencl_ready, args)
          .process_ll(
              {.y_images = std::move(frames.y), .uv_images = std::move(frames.uv), .faces = faces},
              capture.output.uv);
  if (args.host_wants_output()) read_fused_luma(*fused, capture.output.y);
  branch.dump_result(capture.output);
  branch.finish();
}

}  // namespace qohdr

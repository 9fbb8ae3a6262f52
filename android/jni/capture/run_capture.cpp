#include "capture/capture_mode.h"

#include <deque>
#include <utility>

#include "align/black_margins.h"
#include "align/local_align.h"
#include "gpu/opencl_resource.h"
#include "gpu/ops/convert.h"
#include "support/log.h"

namespace qohdr {
namespace {

// Joins the face search, whose faces the fusion measures, fuses the burst into its result and
// delivers the fused frame.
void fuse_and_deliver(CaptureBurst& burst, const CaptureMode& mode) {
  Capture& capture = burst.capture;
  if (burst.face_search) {
    burst.faces = std::exchange(burst.face_search, std::nullopt)->join(capture.debug_info);
  }
  HDRData& thumbnails = burst.thumbnails;
  cv::Mat& fused_uv = burst.result().uv;
  const SharedImage fused =
      mode.fuse(MyMergeMertens(capture.opencl_ready, capture.args, capture.debug_info),
                burst.fusion_input(), thumbnails, fused_uv);
  // A host that answers with a flush order gets no fused frame.
  if (burst.args().host_wants_output()) mode.deliver(burst, *fused);
}

// The frames are aligned to the reference; its black margins, if it has any, take its first line of
// picture (align/black_margins.h) before deghosting compares the frames with it. The reference as
// it came tells whether it may have any, without waiting for the GPU.
void fill_reference_margins(const Capture& capture, GpuFrames& frames, int reference) {
  const cv::Mat& came = capture.images.at(reference);
  if (came.empty() || !has_black_edge_line(came)) return;
  std::deque<MappedMat> mapped;  // a mapped image cannot move
  std::vector<cv::Mat> others;
  for (int i = 0; i < frames.count(); ++i) {
    if (i != reference) others.push_back(mapped.emplace_back(std::as_const(*frames.y[i])));
  }
  MappedMat y(*frames.y[reference]);
  const BlackMargins margins = find_black_margins(y, others);
  mapped.clear();
  if (!margins.any()) return;
  HDR_LOGD("black margins of the reference: top %d, bottom %d, left %d, right %d", margins.top,
           margins.bottom, margins.left, margins.right);
  MappedMat uv(*frames.uv[reference]);
  fill_black_margins(y, uv, margins);
}

}  // namespace

void run_capture(Capture& capture, const CaptureMode& mode) {
  BranchScope branch(capture, mode.names);
  // The driver starts before the face search does: it may set environment variables as it starts,
  // and libraries that read them unguarded run on the search's threads.
  OpenclResource::instance().start_driver();
  CaptureBurst burst(capture, branch);
  const bool fuses = mode.order_frames(burst);
  if (!fuses) {
    capture.deliver_fallback();
    return;
  }
  // A mode with a time budget delivers its fallback frame now; once the budget is spent, that frame
  // stands.
  if (mode.has_time_budget) capture.deliver_fallback();
  const auto out_of_time = [&] { return mode.has_time_budget && branch.is_out_of_time(); };

  branch.begin_stage(stage::kStartOpencl);
  branch.start_opencl();
  branch.dump_inputs();  // in their order, also when the capture can go no further
  if (branch.ends_for_lack_of_opencl()) return;

  branch.begin_stage(stage::kPickReference);
  burst.reference = mode.choose_reference(burst);
  HDR_LOGD("!!!!! ref = %d !!!!!\n", burst.reference);

  branch.begin_stage(stage::kAlign);
  burst.frames = GpuFrames(capture.frame_count(), capture.size());
  mode.align(burst);
  if (out_of_time()) return;
  fill_reference_margins(capture, burst.frames, burst.reference);
  branch.dump_aligned(burst.frames);
  if (mode.tells_host_aligned) capture.args.notify_host();

  branch.begin_deghosting(burst.reference);
  DiscardMeasures{}.record(capture.debug_info);  // a deghosting that throws leaves no discard
  mode.deghost(burst);
  burst.verdict.measures.record(capture.debug_info);
  if (out_of_time()) return;
  branch.dump_deghosted(burst.frames);

  branch.begin_stage(stage::kFuse);
  fuse_and_deliver(burst, mode);
  branch.dump_result(burst.result(), burst.padded ? "final.bmp" : "final.jpg");
  capture.defer_release = mode.defers_release;
  branch.finish();
}

void align_by_zoom(CaptureBurst& burst) {
  Capture& capture = burst.capture;
  localAlign(capture.args)
      .process_zoom(capture.images, capture.images_uv, burst.frames.y, burst.frames.uv,
                    burst.reference, burst.align_failed, &burst.frames.unfilled,
                    &burst.frames.cut_outs);
}

void deliver_fused(CaptureBurst& burst, ClImage& fused_luma) {
  read_fused_luma(fused_luma, burst.capture.output.y);
}

void read_fused_luma(const ClImage& fused, cv::Mat& luma) {
  if (fused.type == kHalf) {
    ocl_convert_16fCli_to_8uMat(fused, luma);
  } else {
    fused.download(luma);
  }
}

}  // namespace qohdr

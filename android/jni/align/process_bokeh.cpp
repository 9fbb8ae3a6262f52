// localAlign::process_bokeh: each darker frame by itself, globally and then by what flow is left.

#include "align/darker_frame.h"
#include "align/flow/smoothing.h"
#include "align/local_align.h"
#include "align/warp/staged_frame.h"
#include "support/thread_pool.h"

namespace qohdr {

void localAlign::process_bokeh(const std::vector<cv::Mat>& y_mats,
                               const std::vector<cv::Mat>& uv_mats, const SharedImages& y_clis,
                               const SharedImages& uv_clis, int ref) const {
  AlignmentJob job(kFirstAlignStage, {y_mats, uv_mats, ref}, y_clis, uv_clis,
                   args_.meta.is_selfie() ? 1 : 2);
  GpuFrame scratch(job.frames.size());
  // The copy captures job by reference, so it must end before job goes out of scope.
  TaskGroup ref_copy_task;
  ref_copy_task.run([&] { job.copy(ref); });
  // Only frames before the reference are aligned, one after another because they share scratch.
  // With ref 0 there are none, and copying the reference is all that happens; frames after the
  // reference are left alone.
  for (int i = 0; i < ref; ++i) {
    PrewarpedDarker dark = prewarp_darker(job, i);
    StagedFrame staged(dark.planes, scratch.planes());

    job.timer.restart("calc flow");
    Flow flow = dark.search.checked_flow(job.para);
    smooth_flow_median(flow);
    staged.warp_into(job.out[i], flow);
  }
  ref_copy_task.wait(/*help=*/true);
}

}  // namespace qohdr

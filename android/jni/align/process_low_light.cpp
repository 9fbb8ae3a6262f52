// The entries for low-light bursts: the CPU searches the darker frame while the GPU aligns those of
// the reference's exposure. Until the end, the reference's images serve as working memory.

#include "align/darker_thing.h"
#include "align/flow/homography_flow.h"
#include "align/flow/multilevel.h"
#include "align/flow/smoothing.h"
#include "align/job.h"
#include "align/local_align.h"
#include "align/low_light/workers.h"
#include "align/warp/distorted_cells.h"
#include "support/check.h"
#include "support/thread_pool.h"
#include "support/timer.h"

namespace qohdr {
namespace {

// Pixels of motion per pixel of the frame, across a cell, beyond which the dark frame's warp
// distorts its texture: a quarter more or less of it on a side, or a shear as large.
constexpr float kMostDistortion = 0.25f;

void align_equal_light(const AlignmentJob& job, int i) {
  local_align_equal_light_gpu(job.frames.reference().y, job.frames[i], job.para,
                              job.out[job.frames.ref()], job.out[i]);
}

}  // namespace

void localAlign::process_ll_v2(const std::vector<cv::Mat>& y_mats,
                               const std::vector<cv::Mat>& uv_mats, const SharedImages& y_clis,
                               const SharedImages& uv_clis, int ref, bool& global_ok,
                               cv::Mat* untrusted_dark_cells) const {
  QO_ASSERT(ref != 0);
  const AlignmentJob job("local align", {y_mats, uv_mats, ref}, y_clis, uv_clis,
                         /*finest_level=*/1);
  const BusyMode busy(3);
  const GlobalMotion camera = job.global_motion(0, job.reference_luma());
  global_ok = camera.found();

  const DisRefPyramid reference = build_gradient_pyramid(y_mats[ref], job.para);
  // In a burst of four the frames of the reference's exposure are aligned, else copied, and only
  // its deghosting repaints the dark frame where its thing lay.
  const bool burst_of_four = job.frames.count() == 4;
  Flow darker_flow;
  std::optional<DarkerFramesThing> thing;
  TaskGroup ll_v2_darker_task;
  ll_v2_darker_task.run([&] {
    const MyTimer timer("apply_local_align_darker");
    DarkerFrameSearch search = search_darker_frame(reference, job.frames[0], job.para, camera.H);
    if (camera.found()) {
      if (burst_of_four) {
        thing = darker_frames_thing(reference, search.frame, search.luma, search.curve, search.flow,
                                    /*on_from_the_flow=*/true);
      }
      if (thing) thing->flow = after_global_flow(camera.H, thing->flow);
      darker_flow = after_global_flow(camera.H, search.flow);
    } else {
      darker_flow = search.flow;
    }
    if (untrusted_dark_cells) {
      *untrusted_dark_cells = distorted_cells(darker_flow, job.frames.size(), kMostDistortion);
    }
  });
  for (int i = 1; i < job.frames.count(); ++i) {
    if (i == ref) continue;
    if (burst_of_four) {
      align_equal_light(job, i);
    } else {
      job.copy(i);
    }
  }
  ll_v2_darker_task.wait();
  job.out[ref].upload(job.frames[0]);
  warp_on_gpu(job.out[ref], job.out[0], darker_flow);
  if (thing) {
    const cv::Mat lay =
        cut_out_darker_frames_thing(*thing, y_mats[ref], y_mats[ref], job.out[ref], job.out[0]).lay;
    if (untrusted_dark_cells && !lay.empty()) *untrusted_dark_cells |= lay;
  }
  job.copy(ref);
}

void localAlign::process_darker_equal_light(const std::vector<cv::Mat>& y_mats,
                                            const std::vector<cv::Mat>& uv_mats,
                                            const SharedImages& y_clis, const SharedImages& uv_clis,
                                            int ref, bool skip_equal) const {
  QO_ASSERT(ref >= 1 && ref < std::ssize(y_mats) - 1);
  const AlignmentJob job("local align", {y_mats, uv_mats, ref}, y_clis, uv_clis,
                         /*finest_level=*/2);
  const BusyMode busy(1);
  TaskGroup equal;
  if (!skip_equal) equal.run([&] { align_equal_light(job, ref + 1); });

  const int darker = ref - 1;
  const DisRefPyramid I0 = build_gradient_pyramid(y_mats[ref], job.para);
  const cv::Mat curve = brightening_curve(job.lumas[darker], job.reference_luma());
  Flow flow = dis_flow_unmasked_at_level1(
      I0, build_binned_pyramid_lut(y_mats[darker], job.para, curve), job.para);
  fill_saturated_flow(I0, flow);
  smooth_flow_median(flow);

  equal.wait();
  job.out[ref].upload(job.frames[darker]);
  warp_on_gpu(job.out[ref], job.out[darker], flow);
  job.copy(ref);
}

}  // namespace qohdr

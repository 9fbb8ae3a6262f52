// localAlign::process for the V2 capture. With the reference in the middle, the GPU aligns the
// brighter frame while the CPU works on the darker one.

#include <opencv2/imgproc.hpp>
#include <optional>

#include "align/bracket/layouts.h"
#include "align/darker_frame.h"
#include "align/darker_thing.h"
#include "align/flow/highlight_check.h"
#include "align/flow/masks.h"
#include "align/flow/moved_body.h"
#include "align/flow/multilevel.h"
#include "align/flow/smoothing.h"
#include "align/global_ghost.h"
#include "align/gpu_alignment.h"
#include "align/local_align.h"
#include "align/tuning.h"
#include "align/warp/unfilled_cells.h"
#include "support/check.h"
#include "support/thread_pool.h"

namespace qohdr {
namespace {

// How the darker frame's flow is cleaned.
struct FlowCleaning {
  bool use_redness_mask = local_align_switch("use_redness_mask", false);
  bool use_cross_trilateral = local_align_switch("use_cross_trilateral", false);
  TrilateralParams trilateral = load_local_align_params();
};

Flow cleaned_flow(const AlignmentJob& job, DarkerSearch& search, const FlowCleaning& cleaning) {
  Flow flow = dis_flow_at_level1(search.I0, search.I1, job.para, search.search_mask());
  // In water whose ripples changed between the exposures the search finds a chance match all the
  // same, pixels away, and shifts ripples onto those of the reference where it is burnt out, which
  // bends and stretches them. The frame follows the camera there, unless its flow matches clearly
  // better.
  follow_the_camera_where_nothing_matches(search.I0, search.I1, job.para, flow,
                                          remaining_motion(search.warped),
                                          refinements_after(search.warped));
  if (cleaning.use_redness_mask) flow.clear(build_redness_mask(job.frames.reference()));
  flow_homography_variance_check(search.I0, search.I1, job.para, flow,
                                 remaining_motion(search.warped));
  if (cleaning.use_cross_trilateral) {
    cv::Mat guide;
    cv::resize(search.I1[1].img, guide, flow.size(), 0, 0, cv::INTER_LINEAR);
    cross_trilateral_filter_flow(flow, guide, cleaning.trilateral);
  } else {
    smooth_flow_median_light(flow);
  }
  return flow;
}

// The cells of the darker frame that follow its flow (255 on the flow's grid). A frame that the
// camera shook follows it everywhere. One that the camera held still keeps the homography's warp
// alone, but a body that moved by itself would stand beside the reference's where that clips, and
// the deghosting trusts it there, so a turned head would show its hair twice: such a body alone
// follows the flow, and none (all 0) when the frame has none.
cv::Mat cells_that_follow_the_flow(bool steady, const Flow& flow, const cv::Mat& reference_luma) {
  if (!steady) return cv::Mat(flow.size(), CV_8UC1, cv::Scalar(255));
  return moved_body_cells(flow, reference_luma);
}

std::vector<Flow> align_around_reference(AlignmentJob& job, int camera_id,
                                         bool& global_align_failed, int& global_ghost,
                                         std::vector<cv::Mat>* unfilled,
                                         cv::Mat* untrusted_dark_cells) {
  const FlowCleaning cleaning;
  job.timer.restart("copy data");
  BrighterFrameOnGpu brighter(job, 1, 2);

  PrewarpedDarker dark = prewarp_darker(job, 0);
  global_align_failed = !dark.motion.found();
  global_ghost = measure_global_ghost(job.lumas[1].quarter, dark.quarter, dark.curve, camera_id);

  job.timer.restart("calc flow");
  Flow dark_flow = cleaned_flow(job, dark.search, cleaning);
  // Unmoved by a homography, the frame is left to the flow. A steady frame is delivered as it came
  // (below), and only the thing's motion follows it.
  std::optional<DarkerFramesThing> thing =
      dark.search.warped
          ? darker_frames_thing(dark.search.I0, dark.search.I1, dark.planes.y, dark.curve,
                                dark_flow, /*on_from_the_flow=*/!dark.motion.steady)
          : std::nullopt;

  job.timer.restart("wait thread ev6_id");
  const Flow near_flow = brighter.flow();
  if (unfilled) {
    unfilled->assign(job.frames.count(), cv::Mat());
    const cv::Size size = job.frames.size();
    (*unfilled)[2] = unfilled_cells(near_flow, size, cv::Rect({}, size));
  }

  job.timer.restart("copy ev10 data");
  const cv::Mat followed =
      cells_that_follow_the_flow(dark.motion.steady, dark_flow, job.reference_luma().full);
  if (cv::countNonZero(followed) == 0) {
    // A steady frame with no body of its own is delivered as it came.
    job.out[0].upload(dark.planes);
    if (thing) brighter.staging().upload(dark.planes);
  } else {
    dark_flow.clear(followed == 0);
    brighter.staging().upload(dark.planes);
    warp_on_gpu(brighter.staging(), job.out[0], dark_flow);
  }
  if (thing) {
    // Where the frame's thing lay, the deghosting repaints it as any moved part of the frame: the
    // zoom alignment's fill would stand there as a flat patch wherever the reference is nearly
    // white.
    const cv::Mat& reference = job.reference_luma().full;
    const DarkerFramesCut cut =
        cut_out_darker_frames_thing(*thing, reference, reference, brighter.staging(), job.out[0]);
    if (untrusted_dark_cells) *untrusted_dark_cells = cut.lay;
  }
  job.copy_from(3);
  return {dark_flow, near_flow};
}

}  // namespace

std::vector<FlowPair> localAlign::process(const std::vector<cv::Mat>& y_mats,
                                          const std::vector<cv::Mat>& uv_mats,
                                          const SharedImages& y_clis, const SharedImages& uv_clis,
                                          int ref, bool& global_align_failed, int& global_ghost,
                                          std::vector<cv::Mat>* unfilled,
                                          cv::Mat* untrusted_dark_cells,
                                          std::vector<CutOutCells>* cut_outs) const {
  QO_ASSERT(ref >= 0 && ref <= 2);
  QO_ASSERT(ref != 0 && y_mats.size() >= 3);
  if (untrusted_dark_cells) untrusted_dark_cells->release();
  AlignmentJob job(kFirstAlignStage, {y_mats, uv_mats, ref}, y_clis, uv_clis, finest_level(ref));
  const std::vector<Flow> flows =
      ref == 2 ? align_chain(job, unfilled, cut_outs)
               : align_around_reference(job, args_.meta.config.camera_id, global_align_failed,
                                        global_ghost, unfilled, untrusted_dark_cells);
  return {flows[0].pair_less_mean(), flows[1].pair_less_mean()};
}

}  // namespace qohdr

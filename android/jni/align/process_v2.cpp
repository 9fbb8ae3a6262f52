// localAlign::process for the V2 capture. With the reference in the middle, the GPU aligns the
// brighter frame while the CPU works on the darker one.

#include <opencv2/imgproc.hpp>
#include <optional>

#include "align/bracket/layouts.h"
#include "align/darker_frame.h"
#include "align/flow/highlight_check.h"
#include "align/flow/masks.h"
#include "align/flow/multilevel.h"
#include "align/flow/smoothing.h"
#include "align/global_ghost.h"
#include "align/gpu_alignment.h"
#include "align/local_align.h"
#include "align/tuning.h"
#include "align/warp/unfilled_cells.h"
#include "align/zoom/cut_out.h"
#include "align/zoom/far_mover.h"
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
  // same, pixels away, and shifts ripples onto those of the reference where it is burnt out: a
  // hand-held take came out with its ripples bent and stretched. The frame follows the camera
  // there, unless its flow matches clearly better. Moved by a homography, it keeps the refinements
  // that land it to a fraction of a pixel; without one, the camera's motion is only a fit to this
  // same flow.
  follow_the_camera_where_nothing_matches(
      search.I0, search.I1, job.para, flow, remaining_motion(search.warped),
      search.warped ? Refinements::kKept : Refinements::kExamined);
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

// A thing that moved far by itself in the darker frame, found as the zoom alignment finds it, with
// `flow`'s cells there following the camera once it is found. The frame's water or sky inside such
// a thing is not the water or sky that the reference shows there, so the flow cannot follow it, nor
// the mask tell it from the reference by its tones; only a warp after the whole thing carries the
// frame's own to where the reference shows it.
std::optional<zoom::MovedThing> darker_frames_thing(const AlignmentJob& job,
                                                    const PrewarpedDarker& dark, Flow& flow) {
  if (!dark.search.warped) return {};
  Flow after_camera{flow.x.clone(), flow.y.clone()};
  std::optional<zoom::MovedThing> thing =
      zoom::thing_that_moved_far(after_camera, dark.search.I0[1].img, dark.search.I1[1]);
  if (!thing) return {};
  thing->motion = 0.5f * zoom::motion_at_full_size(*thing, job.reference_luma().full, dark.planes.y,
                                                   dark.curve, true);
  flow = after_camera;
  return thing;
}

// Cuts the thing out of the darker frame warped after it, `flow` and the thing's motion together,
// into the frame aligned by `flow` alone in `aligned`. `unaligned` holds the frame after the global
// step. Where the frame's thing lay, it still shows the thing, which the deghosting repaints from
// the reference as it repaints any moved part of the frame, with the tones of the frame around it;
// the reference darkened by one curve, as the zoom alignment fills it, stands there as a flat patch
// in the reference's hue wherever the reference is nearly white, and the deghosting trusts it.
// Gives the cells of that place (image/cell_map.h), empty where nothing was cut out.
cv::Mat cut_out_darker_frames_thing(const AlignmentJob& job, const PrewarpedDarker& dark,
                                    const Flow& flow, const zoom::MovedThing& thing,
                                    GpuPlanes unaligned, GpuPlanes aligned) {
  const cv::Size size = job.frames.size();
  const cv::Mat& reference = job.reference_luma().full;
  const cv::Rect area = zoom::cut_out_area(thing, size, /*darker=*/true, reference);
  if (area.empty()) return {};
  GpuFrame followed(size);
  warp_on_gpu(unaligned, followed.planes(), {flow.x + thing.motion.x, flow.y + thing.motion.y});
  const MappedPlanes drawn(followed.planes());
  const MappedPlanes out(aligned);
  const cv::Mat before = out.planes().y(area).clone();
  zoom::cut_out_the_thing(out.planes(), drawn.planes(), {}, reference, /*reference_uv=*/{},
                          dark.curve, /*darker=*/true, thing, area);
  return zoom::cells_where_the_thing_lay(out.planes().y(area) != before, area,
                                         kLumaPerLevel1Pixel * thing.motion, size);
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
  const std::optional<zoom::MovedThing> thing = darker_frames_thing(job, dark, dark_flow);

  job.timer.restart("wait thread ev6_id");
  const Flow near_flow = brighter.flow();
  if (unfilled) {
    unfilled->assign(job.frames.count(), cv::Mat());
    const cv::Size size = job.frames.size();
    (*unfilled)[2] = unfilled_cells(near_flow, size, cv::Rect({}, size));
  }

  job.timer.restart("copy ev10 data");
  if (dark.motion.steady) {
    job.out[0].upload(dark.planes);
    if (thing) brighter.staging().upload(dark.planes);
  } else {
    brighter.staging().upload(dark.planes);
    warp_on_gpu(brighter.staging(), job.out[0], dark_flow);
  }
  if (thing) {
    const Flow& warped_by = dark.motion.steady ? Flow::zeros(dark_flow.size()) : dark_flow;
    const cv::Mat lay =
        cut_out_darker_frames_thing(job, dark, warped_by, *thing, brighter.staging(), job.out[0]);
    if (untrusted_dark_cells) *untrusted_dark_cells = lay;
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
                                          cv::Mat* untrusted_dark_cells) const {
  QO_ASSERT(ref >= 0 && ref <= 2);
  QO_ASSERT(ref != 0 && y_mats.size() >= 3);
  if (untrusted_dark_cells) untrusted_dark_cells->release();
  AlignmentJob job(kFirstAlignStage, {y_mats, uv_mats, ref}, y_clis, uv_clis, finest_level(ref));
  const std::vector<Flow> flows =
      ref == 2 ? align_chain(job)
               : align_around_reference(job, args_.meta.config.camera_id, global_align_failed,
                                        global_ghost, unfilled, untrusted_dark_cells);
  return {flows[0].pair_less_mean(), flows[1].pair_less_mean()};
}

}  // namespace qohdr

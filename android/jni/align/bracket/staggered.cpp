// Bursts whose exposures the sensor has interleaved.

#include <utility>

#include "align/bracket/layouts.h"
#include "align/darker_frame.h"
#include "align/flow/gpu_flow.h"
#include "align/flow/masks.h"
#include "align/flow/smoothing.h"
#include "align/frame_alignment.h"
#include "align/gpu_alignment.h"
#include "align/warp/staged_frame.h"
#include "support/check.h"
#include "support/log.h"

namespace qohdr {
namespace {

void announce() { HDR_LOGD("AAAAlign use stagger\n"); }

float share_of(const cv::Mat& mask) {
  return static_cast<float>(static_cast<double>(cv::countNonZero(mask)) / mask.total());
}

// A frame with this much shadow is noisy enough for its pyramid to be smoothed.
bool is_dark(const BinnedLuma& luma) {
  constexpr int kShadow = 65;               // grey levels
  constexpr double kDarkFrameShare = 0.33;  // of the frame in shadow, above which it is dark
  return share_of(luma.quarter < kShadow) > kDarkFrameShare;
}

// Whether the two sides differ so widely that a flow between them means nothing.
bool differ_widely(const DarkerSearch& search) {
  constexpr int kWideDifference = 40;  // grey levels
  constexpr double kWideShare = 0.2;   // of the pixels, above which the sides differ widely
  cv::Mat difference;
  cv::absdiff(search.I0[1].img, search.I1[1].img, difference);
  return share_of(difference > kWideDifference) > kWideShare;
}

// Frame i is one step darker than frame i - 1, whose luma `target` shows.
DarkerSearch search_against_previous(const AlignmentJob& job, int i, const cv::Mat& target,
                                     const YuvPlanes& frame, const GlobalMotion& motion) {
  const cv::Mat curve = brightening_curve(job.lumas[i], job.lumas[i - 1]);
  return {build_gradient_pyramid(target, job.para),
          build_binned_pyramid_lut(frame.y, job.para, curve), motion.found()};
}

// Aligns frame 0 to reference 1. Returns the mask of the cells in which a flow can be found: all
// but large areas of stripes.
cv::Mat align_brightest(AlignmentJob& job) {
  job.timer.restart("ev6 get_curve");
  const bool dark = is_dark(job.lumas[0]);

  job.timer.restart("ev6 global_align");
  const YuvPlanes frame = prewarp(job.frames[0], job.global_motion(0, job.lumas[1]));

  job.timer.restart("ev6 get_curve_");
  const cv::Mat curve = brightening_curve(job.lumas[1], job.lumas[0]);
  const DisRefPyramid I0 = build_gradient_pyramid_lut(job.frames[1].y, job.para, curve, dark);
  DisFlowPyramid I1 = build_binned_pyramid(frame.y, job.para, dark);

  job.timer.restart("ev6 get_mask");
  cv::Mat searchable = gpu_build_direction_mask(frame.y);
  exclude_large_mask_regions(searchable);

  job.timer.restart("ev6 local_align");
  local_align_frame_cpu_mats_masked(I0, std::move(I1), frame, MappedPlanes(job.out[0]).planes(),
                                    job.para, HighlightCheck::kNone, searchable);
  return searchable;
}

// The frames after the reference, each aligned to the one before it.
class DarkerChain {
 public:
  DarkerChain(const AlignmentJob& job, GpuPlanes staging, cv::Mat searchable)
      : job_(job), staging_(staging), searchable_(std::move(searchable)) {}

  // `previous` is the luma of frame i - 1, in register with the reference. The homography only
  // reaches that frame as it was taken; the flow covers the rest of the way.
  Flow align(int i, const cv::Mat& previous) {
    const GlobalMotion motion = job_.global_motion(i, job_.lumas[i - 1]);
    const YuvPlanes frame = prewarp(job_.frames[i], motion);
    StagedFrame staged(frame, staging_);

    DarkerSearch search = search_against_previous(job_, i, previous, frame, motion);
    Flow flow = search.checked_flow(job_.para, searchable_);
    flow_rejected_ = flow_rejected_ || differ_widely(search);
    if (flow_rejected_ && motion.found()) flow = Flow::zeros(flow.size());
    smooth_flow_median_light(flow);
    staged.warp_into(job_.out[i], flow);
    return flow;
  }

 private:
  const AlignmentJob& job_;
  const GpuPlanes staging_;
  const cv::Mat searchable_;
  bool flow_rejected_ = false;  // holds for the rest of the chain
};

}  // namespace

std::vector<Flow> align_staggered_pairs(AlignmentJob& job, TaskGroup* earlier_work) {
  QO_ASSERT(job.frames.count() >= 5);
  announce();
  local_align_brighter_cpu(job.frames[4].y, job.frames[1],
                           matching_curve(job.lumas[4], job.lumas[1]), job.para,
                           MappedPlanes(job.out[1]).planes());
  if (earlier_work) earlier_work->wait();

  job.timer.restart("copy data");
  BrighterFrameOnGpu brightest(job, 4, 0);

  const GlobalMotion motion = job.global_motion(3, job.lumas[2]);
  const YuvPlanes frame = prewarp(job.frames[3], motion);
  Flow flow_3 =
      search_against_previous(job, 3, job.frames[2].y, frame, motion).checked_flow(job.para);
  smooth_flow_median_light(flow_3);
  const Flow flow_0 = brightest.flow();
  brightest.staging().upload(frame);
  warp_on_gpu(brightest.staging(), job.out[3], flow_3);

  job.copy(2);
  job.copy_from(5);
  return {flow_3, flow_0};
}

std::vector<Flow> align_staggered_chain(AlignmentJob& job, TaskGroup* earlier_work) {
  QO_ASSERT(job.frames.count() >= 4);
  announce();
  if (earlier_work) earlier_work->wait();

  job.timer.restart("copy data");
  GpuFrame staging(job.frames.size());
  DarkerChain chain(job, staging.planes(), align_brightest(job));
  job.copy(1);

  job.timer.restart("after ev6");
  chain.align(2, job.frames[1].y);
  const Flow flow_3 = chain.align(3, MappedMat(std::as_const(job.out[2].y)));
  job.copy_from(4);
  return {flow_3};
}

}  // namespace qohdr

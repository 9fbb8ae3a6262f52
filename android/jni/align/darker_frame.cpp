/*
 * Moves a darker frame by its global motion, measures the curve that brightens it to the
 * reference, and builds the two pyramids on which a level-1 flow is searched. prewarp_darker()
 * fills the DarkerSearch that checked_flow() then reads.
 */
#include "align/darker_frame.h"

#include <utility>

#include "align/flow/highlight_check.h"
#include "align/flow/masks.h"
#include "align/flow/multilevel.h"

namespace qohdr {

cv::Mat DarkerSearch::search_mask() const {
  return warped ? block_difference_mask(I0[1].img, I1[1].img) : cv::Mat();
}

Flow DarkerSearch::checked_flow(const DIS_PARA& para, const cv::Mat& allowed) {
  cv::Mat mask = search_mask();
  // An empty mask stands for all cells and has no size to AND with, so `allowed` then takes its
  // place.
  if (!allowed.empty()) mask = mask.empty() ? allowed : mask & allowed;
  Flow flow = dis_flow_at_level1(I0, I1, para, mask);
  flow_homography_ssd_check(I0, I1, para, flow, remaining_motion(warped));
  return flow;
}

PrewarpedDarker prewarp_darker(AlignmentJob& job, int i) {
  const BinnedLuma& reference = job.reference_luma();
  job.timer.restart("get_dark_trans_mat");
  const GlobalMotion motion = job.global_motion(i, reference);

  job.timer.restart("I0data init");
  DisRefPyramid I0 = build_gradient_pyramid(reference.full, job.para);

  job.timer.restart("remap ev10 with global mat");
  const YuvPlanes planes = prewarp(job.frames[i], motion);

  job.timer.restart("ev10 get curve");
  // Binned after the warp, so that the curve compares views already brought together.
  const BinnedLuma luma(planes.y);
  const cv::Mat curve = brightening_curve(luma, reference);

  job.timer.restart("I1data init");
  DisFlowPyramid I1 = build_binned_pyramid_lut(planes.y, job.para, curve);
  return {motion, planes, luma.quarter, curve, {std::move(I0), std::move(I1), motion.found()}};
}

}  // namespace qohdr

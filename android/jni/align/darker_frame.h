// A frame that is darker than its target, on its way to a flow.
#pragma once

#include <opencv2/core.hpp>

#include "align/flow/pyramid.h"
#include "align/job.h"

namespace qohdr {

// The two sides of the search. The frame's is brightened to match the target.
struct DarkerSearch {
  DisRefPyramid I0;
  DisFlowPyramid I1;
  bool warped = false;  // the frame has been moved by a global homography

  // After a global warp, the cells that still differ; else empty, which stands for all.
  cv::Mat search_mask() const;

  // The level-1 flow within search_mask() and `allowed`, repaired in the target's highlights. It
  // has yet to be smoothed.
  Flow checked_flow(const DIS_PARA& para, const cv::Mat& allowed = {});
};

// A frame after the global step, ready for the search against the reference.
struct PrewarpedDarker {
  GlobalMotion motion;
  YuvPlanes planes;
  cv::Mat quarter;  // the 4x4 binning of their luma
  cv::Mat curve;    // gives that the reference's brightness
  DarkerSearch search;
};

PrewarpedDarker prewarp_darker(AlignmentJob& job, int i);

}  // namespace qohdr

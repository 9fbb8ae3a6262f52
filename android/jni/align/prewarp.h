// The global step ahead of a flow: a frame is moved by the camera's motion, if that can be found.
#pragma once

#include <opencv2/core.hpp>

#include "align/exposures.h"
#include "align/global/parameters.h"
#include "align/yuv_planes.h"

namespace qohdr {

struct GlobalMotion {
  cv::Mat H;    // from the frame to its target; empty when none was found
  bool steady;  // nearly all blocks have hardly moved

  bool found() const { return !H.empty(); }
};

GlobalMotion estimate_global_motion(GLOBAL_ALIGN_PARA params, const cv::Mat& frame_y,
                                    const BinnedLuma& target);

// New planes with the frame moved onto its target; without a homography, the frame's own.
YuvPlanes prewarp(const YuvPlanes& frame, const GlobalMotion& motion);

}  // namespace qohdr

/*
 * Looks for the homography that takes a frame to its target, using the target's full and
 * quarter-size luma, and applies it as a flow; a frame without one passes through unmoved.
 */
#include "align/prewarp.h"

#include "align/flow/homography_flow.h"
#include "align/global/global_homography.h"
#include "align/warp/yuv_remap.h"

namespace qohdr {

GlobalMotion estimate_global_motion(GLOBAL_ALIGN_PARA params, const cv::Mat& frame_y,
                                    const BinnedLuma& target) {
  const cv::Mat H = estimate_global_homography(params, frame_y, target.full, target.quarter);
  return {H, params.global_align_good};
}

YuvPlanes prewarp(const YuvPlanes& frame, const GlobalMotion& motion) {
  return motion.found() ? remapped(frame, global_flow(motion.H, frame.y.size())) : frame;
}

}  // namespace qohdr

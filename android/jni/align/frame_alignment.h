// The local alignment of one frame on the CPU: flow, highlight check, smoothing, warp.
#pragma once

#include <opencv2/core.hpp>

#include "align/flow/pyramid.h"
#include "align/yuv_planes.h"

namespace qohdr {

// Whether and how the flow is checked in the reference's highlights (see highlight_check.h).
enum class HighlightCheck {
  kNone,
  kFitted,           // against a homography fitted to the flow
  kAfterGlobalWarp,  // against no further motion
};

// Each moves `src`, of whose luma `frame` is the pyramid, onto the reference and returns the
// level-1 flow that it used. After a global warp, the flow is only searched where the two differ.
Flow local_align_frame_cpu_mats(const DisRefPyramid& reference, DisFlowPyramid frame,
                                const YuvPlanes& src, const YuvPlanes& dst, const DIS_PARA& para,
                                HighlightCheck check);

// Into a frame buffer.
// No capture calls this; only the interface keeps it.
Flow local_align_frame_cpu(const DisRefPyramid& reference, DisFlowPyramid frame,
                           const YuvPlanes& src, cv::Mat& dst_frame, const DIS_PARA& para,
                           HighlightCheck check);

// With the caller's mask of where to search, which may be empty.
Flow local_align_frame_cpu_mats_masked(const DisRefPyramid& reference, DisFlowPyramid frame,
                                       const YuvPlanes& src, const YuvPlanes& dst,
                                       const DIS_PARA& para, HighlightCheck check,
                                       const cv::Mat& mask);

// From the planes, for a frame whose brightness `curve` gives the reference. It has no highlights
// to supply, so none are checked.
Flow local_align_brighter_cpu(const cv::Mat& reference_y, const YuvPlanes& frame,
                              const cv::Mat& curve, const DIS_PARA& para, const YuvPlanes& dst);

}  // namespace qohdr

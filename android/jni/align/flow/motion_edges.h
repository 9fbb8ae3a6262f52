// A level-1 flow is bilinear between nodes 16 luma pixels apart, so where a thing moves otherwise
// than what lies behind it, a warp by it drags the thing's rim a share of the way to the motion of
// its background. A luma flow on a grid twice as fine keeps such a rim where it is: each of its
// tiles follows the flow, but where the nodes about it disagree, it takes the vector of whichever
// node nearby matches the target clearly better.
#pragma once

#include <opencv2/core.hpp>

#include "align/flow/flow.h"

namespace qohdr {

// The luma tiles of the finer flow (a warp's `patch_size`).
inline constexpr int kSharpTile = kPatchSize;

// The flow for a warp of `frame`'s luma onto `target` with tiles of kSharpTile pixels, in luma
// pixels (CV_32FC2). `flow` is the level-1 flow of that warp; `target` is the region of the
// alignment, which begins at `origin` in `frame`. `curve` (256 entries) brightens the target to
// the frame's exposure, or is empty.
cv::Mat luma_flow_with_sharp_motion_edges(const Flow& flow, const cv::Mat1b& target,
                                          const cv::Mat& curve, const cv::Mat1b& frame,
                                          cv::Point origin);

}  // namespace qohdr

// The camera's own motion in a finished flow, and the cells where the flow leaves it.
//
// Shake moves the whole frame by one smooth map, which an affine fit over the nodes follows. A
// node that departs from it follows something that moved, or failed its search; near a moving
// object the search often carries the object's displacement into the background around it, and
// the warp then drags that background along. Such cells are not to be trusted.
#pragma once

#include <opencv2/core.hpp>
#include <vector>

#include "align/flow/flow.h"
#include "image/cell_map.h"

namespace qohdr {

// flow(x, y) = (x, y, 1) * coefficients, with x and y in nodes; both components in pixels of the
// flow's level.
struct AffineFlow {
  cv::Matx23f coefficients;

  cv::Point2f at(float x, float y) const;
};

// A robust fit: first to the nodes near the median vector, then twice more to the nodes within
// `tolerance` (pixels of the flow's level) of the last fit. A flow of fewer than three nodes, or
// one whose nodes have no spread, fits as its median.
AffineFlow fit_camera_motion(const Flow& flow, float tolerance);

// The map (image/cell_map.h) of the cells covering a frame of `frame` size: 255 where the level-1
// flow, read at the centre of the cell's pixels as the warp reads it, departs from the camera's
// motion by more than `tolerance` pixels of the frame, 0 elsewhere.
cv::Mat cells_off_camera_motion(const Flow& flow, cv::Size frame, float tolerance);

// Of each level-1 flow (x and y, in pixels of the flow's level), the map of the cells covering a
// frame of `frame` size where it followed a thing that moved, leaving the camera's motion by more
// than the alignment takes a thing to go, and read a place where it keeps to the camera: 255 there,
// 0 elsewhere. Near the old place of a thing that it followed, the flow carries the thing's motion
// into what lay around it, and the frame shows there a copy of what it shows a step away.
std::vector<cv::Mat> cells_the_flow_copied(const std::vector<FlowPair>& flows, cv::Size frame);

}  // namespace qohdr

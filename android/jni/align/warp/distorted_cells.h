// Where a warp distorts the frame.
//
// A flow that follows the camera moves neighbouring pixels of a frame nearly alike. Where it
// follows a thing that moved, or part of one, the pixels between the nodes that follow the thing
// and those that follow the camera are read at motions between the two: the warp stretches the
// frame there, or squeezes and folds it, and shows a texture that the frame never had, in the
// frame's own tones. A mask that compares tones cannot see it, so later stages learn it from a
// map of cells.
#pragma once

#include <opencv2/core.hpp>

#include "align/flow/flow.h"
#include "image/cell_map.h"

namespace qohdr {

// The map (image/cell_map.h) of the cells covering a frame of `frame` size: 255 where the warp by
// the level-1 `flow` changes its motion across the cell, along either axis and in either
// component, by more than `tolerance` pixels per pixel of the frame, 0 elsewhere. A cell lies
// between four nodes, where the warp is bilinear, so the change across it is the mean of the
// changes along its two opposite sides.
cv::Mat distorted_cells(const Flow& flow, cv::Size frame, float tolerance);

}  // namespace qohdr

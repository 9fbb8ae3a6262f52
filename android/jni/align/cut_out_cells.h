// Where the alignment cut a thing that moved far by itself out of a darker frame
// (align/zoom/cut_out.h), for the deghosting.
#pragma once

#include <opencv2/core.hpp>

namespace qohdr {

// Cells (image/cell_map.h) of the frame, and the place filled; all empty where no thing was cut
// out.
struct CutOutCells {
  cv::Mat searched;  // around where the reference shows the thing and where the frame did
  cv::Mat replaced;  // those that the cut-out replaced over most of their pixels
  // The place that the thing hid, filled from the reference, where the frame shows a prediction,
  // not what it saw: CV_8UC1 over the zoomed region's pixels (the frame is the region scaled up),
  // 255 there; empty where nothing was filled. It is kept to the pixel, since a cell that it covers
  // in part holds the frame's own pixels beside it too, such as the rim of the thing that moved.
  cv::Mat filled;
};

}  // namespace qohdr

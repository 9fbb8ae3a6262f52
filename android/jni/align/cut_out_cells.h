// Where the alignment cut a thing that moved far by itself out of a darker frame
// (align/zoom/cut_out.h), for the deghosting.
#pragma once

#include <opencv2/core.hpp>

namespace qohdr {

// Cells (image/cell_map.h) of the frame; all empty where no thing was cut out.
struct CutOutCells {
  cv::Mat searched;  // around where the reference shows the thing and where the frame did
  cv::Mat replaced;  // those that the cut-out replaced over most of their pixels
  // Those that the place that the thing hid, filled from the reference, covers over most of their
  // pixels: there the frame shows a prediction, not what it saw.
  cv::Mat filled;
};

}  // namespace qohdr

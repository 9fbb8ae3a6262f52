// The maps in which the alignment tells the deghosting where an aligned frame is not to be trusted.
//
// Each is CV_8UC1, with a cell per square of kMapCell x kMapCell pixels of the frame: 255 in a cell
// that is not to be trusted, 0 elsewhere. The deghosting bins its repairs by as much, so that a
// cell is a pixel of a repair.
#pragma once

#include <opencv2/core.hpp>

namespace qohdr {

inline constexpr int kMapCell = 8;  // pixels along either side of a cell

// The cells across and down `pixels`, the last of a row or column counting even where it is short.
inline cv::Size cells_covering(cv::Size pixels) {
  return {(pixels.width + kMapCell - 1) / kMapCell, (pixels.height + kMapCell - 1) / kMapCell};
}

}  // namespace qohdr

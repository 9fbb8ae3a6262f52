// The maps in which the alignment tells the deghosting where an aligned frame is not to be trusted.
//
// Each is CV_8UC1, with a cell per square of kMapCell x kMapCell pixels of the frame: 255 in a cell
// that is not to be trusted, 0 elsewhere. Where a side of the frame is not a multiple of the cell,
// the last cell of a row or column is short, and counts as any other: a streak or a stretch along
// the right or the bottom edge is as narrow as that.
//
// The deghosting works on maps of its own, binned by 4 or 8 with sides that it rounds down to an
// even number, and stretched over the frame where it repairs: their last pixels cover the frame's
// last rows and columns, whether cells lie under them in part or in whole.
#pragma once

#include <opencv2/core.hpp>

namespace qohdr {

inline constexpr int kMapCell = 8;  // pixels along either side of a cell

// The cells across and down `pixels`, the last of a row or column counting even where it is short.
inline cv::Size cells_covering(cv::Size pixels) {
  return {(pixels.width + kMapCell - 1) / kMapCell, (pixels.height + kMapCell - 1) / kMapCell};
}

// The pixels of a frame of `frame` size that `cell` covers.
inline cv::Rect cell_pixels(cv::Point cell, cv::Size frame) {
  return cv::Rect(cell * kMapCell, cv::Size(kMapCell, kMapCell)) & cv::Rect({}, frame);
}

// The map `cells` of a frame of `frame` size as a map of `grid` size stretched over the frame, as
// the kernels and cv::resize() stretch one: 255 in every pixel under which some marked cell lies,
// 0 elsewhere; empty if `cells` is. Where the sides are whole multiples, a pixel lies within one
// cell.
cv::Mat cells_on_grid(const cv::Mat& cells, cv::Size frame, cv::Size grid);

}  // namespace qohdr

// Maps on a coarse grid, stretched bilinearly onto the 8-bit planes of a frame within a box. The
// grid's nodes lie at the centres of its cells, and a pixel takes the map as a stretch of the whole
// grid gives it; only the parts of the box near cells that hold something are visited.
#pragma once

#include <opencv2/core.hpp>

namespace qohdr {

// `plane` + `correction` (CV_32FC1 or CV_32FC2, on a grid of cells of `scale` pixels, a power of
// two) within `area`, each pixel taking the correction at its place, in whole levels.
void add_stretched(cv::Mat& plane, const cv::Mat& correction, int scale, cv::Rect area);

// `plane` moved towards `fill` (CV_32FC1 or CV_32FC2, on such a grid) by `weight` (CV_32FC1, 0 to
// 1, on that grid) within `area`, each pixel taking both at its place.
void blend_stretched(cv::Mat& plane, const cv::Mat& fill, const cv::Mat& weight, int scale,
                     cv::Rect area);

}  // namespace qohdr

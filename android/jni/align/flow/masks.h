// Masks with one CV_8UC1 cell per level-1 patch, that is per 16x16 luma pixels.
#pragma once

#include <opencv2/core.hpp>

#include "align/yuv_planes.h"

namespace qohdr {

// The mean of every whole 8x8 block, rounded down.
cv::Mat1b block_means(const cv::Mat1b& image);

// The reference's mean luma over a cell from which it is a highlight: too bright to show detail
// that a match can hold on to.
inline constexpr int kBrightCellMean = 245;

// Where a flow is worth searching after the global warp: 255 in and around the areas in which two
// level-1 images differ by more than 4 grey levels on average, else 0.
cv::Mat block_difference_mask(const cv::Mat& a, const cv::Mat& b);

// The same for any difference at all, and graded: four times the mean difference.
cv::Mat graded_block_difference_mask(const cv::Mat& a, const cv::Mat& b);

// Turns a mask of unwanted cells into one for the flow search: 0 inside every outline that encloses
// 50 cells or more, 255 elsewhere.
void exclude_large_mask_regions(cv::Mat& mask);

// 255 in the larger areas of bright, strong red.
cv::Mat build_redness_mask(const YuvPlanes& frame);

}  // namespace qohdr

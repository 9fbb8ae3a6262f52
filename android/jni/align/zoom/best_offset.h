// The whole-pixel offset at which one image best shows what another shows over a part of it, as
// the mean of their capped differences tells.
#pragma once

#include <opencv2/core.hpp>

namespace qohdr::zoom {

// The whole-pixel offset within `reach` of `about`, in either direction, at which CV_8UC1 `other`
// best shows what CV_8UC1 `own` shows, where `own` is the part `at` of `other`'s frame: the one
// whose mean difference over the pixels that CV_8UC1 `counted` marks, or all where it is empty,
// each pixel's capped at kCappedDifference so that a thing that moved weighs little, is least.
// `other` is taken to be 0 beyond its edge. Of equal ones, the first row by row from the top left.
// With `moves`, none within a pixel of no offset, where a still ground agrees; `about` where no
// offset is left.
cv::Point best_offset(const cv::Mat& own, const cv::Mat& other, cv::Rect at, const cv::Mat& counted,
                      cv::Point about, int reach, bool moves = false);

// Levels at which a pixel's difference is capped.
inline constexpr int kCappedDifference = 24;

}  // namespace qohdr::zoom

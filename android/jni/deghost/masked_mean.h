// A mean over the marked pixels of a small square, taken only where it is read.
#pragma once

#include <opencv2/core.hpp>

namespace qohdr {

// Per channel, the mean of `levels` (CV_8UC3) over the pixels of `where` (CV_8UC1, 0 or not) in
// the square of side `window` about each pixel of `at` (CV_8UC1), in grey levels (CV_32FC3, of
// their size); 0 elsewhere, and where the square holds none of them. The square is mirrored at the
// frame's edges as cv::blur() mirrors it, and each mean is, bit for bit, the quotient of the two
// means that cv::blur() gives of the marked levels and of the marks in float.
cv::Mat masked_mean_at(const cv::Mat& levels, const cv::Mat& where, int window, const cv::Mat& at);

}  // namespace qohdr

// A mean over the marked pixels of a small square, taken only where it is read.
#pragma once

#include <opencv2/core.hpp>
#include <vector>

namespace qohdr {

// Per channel, the mean of `levels` (CV_8UC3) over the pixels of `where` (CV_8UC1, 0 or not) in
// the square of side `window` about each of the pixels `at`, in grey levels; 0 where the square
// holds none of them. The square is mirrored at the frame's edges as cv::blur() mirrors it, and
// each mean is, bit for bit, the quotient of the two means that cv::blur() gives of the marked
// levels and of the marks in float.
std::vector<cv::Vec3f> masked_means_at(const cv::Mat& levels, const cv::Mat& where, int window,
                                       const std::vector<cv::Point>& at);

// `offset` levels above `mean` capped at `most`, rounded to a whole level as cv::min() and
// cv::Mat::convertTo() take a float image to levels: the sum in float, half to even.
uchar capped_level(float mean, int most, int offset);

}  // namespace qohdr

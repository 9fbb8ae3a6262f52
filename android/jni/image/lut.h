// dst = lut[src] with one CV_8UC1 table of 256 entries for all channels. The caller gives dst the
// source's size and type; it may be the source.
#pragma once

#include <opencv2/core.hpp>

namespace qohdr {

void LUT_8UC1(const cv::Mat& src, const cv::Mat& lut, cv::Mat& dst);
void LUT_8UC3(const cv::Mat& src, const cv::Mat& lut, cv::Mat& dst);

}  // namespace qohdr

// A detail layer is an 8-bit difference biased by 128. All results are clamped to 0..255.
#pragma once

#include <opencv2/core.hpp>

namespace qohdr {

// src1 - src2 + 128
cv::Mat diff_8U_plus128_neon(const cv::Mat& src1, const cv::Mat& src2);

// dst = src1 + src2 - 128, into an image of src1's size and type.
void add_8U_minus128_neon(const cv::Mat& src1, const cv::Mat& src2, cv::Mat& dst);

// img += detail - 128
// No capture calls this; its tests do.
void add_bised_detail_neon(cv::Mat& img, const cv::Mat& detail);

}  // namespace qohdr

// Rounded means of aligned 8-bit frames of one size and channel count.
#pragma once

#include <opencv2/core.hpp>
#include <vector>

namespace qohdr {

// No capture calls these; their tests do.
cv::Mat average_2_8U_frames(const cv::Mat& src1, const cv::Mat& src2);
cv::Mat average_3_8U_frames(const cv::Mat& src1, const cv::Mat& src2, const cv::Mat& src3);

// A mean of two rounded means, so up to one level high; a row's last (length mod 16) elements are
// rounded once.
// No capture calls this; its tests do.
cv::Mat average_4_8U_frames(const cv::Mat& src1, const cv::Mat& src2, const cv::Mat& src3,
                            const cv::Mat& src4);

// Three frames, and three weights in units of 1/256 that add up to at most 256.
// No capture calls this; its tests do.
cv::Mat weight_average_3_8U_frames(const std::vector<cv::Mat>& srcs,
                                   const std::vector<int>& weights);

}  // namespace qohdr

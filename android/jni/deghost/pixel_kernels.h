// Element-wise kernels of the mask builders. The caller allocates every destination.
#pragma once

#include <opencv2/core.hpp>

namespace qohdr {

// dst = |src1 - src2|, on CV_8UC3 images.
void absdiff_8UC3_neon(const cv::Mat& src1, const cv::Mat& src2, cv::Mat& dst);

// dst = src1 * src2 and dst = src * k, on CV_32FC1 images.
void mat_mul_32FC1(const cv::Mat& src1, const cv::Mat& src2, cv::Mat& dst);
void mat_mul_32FC1(const cv::Mat& src, cv::Mat& dst, float k);

// Blends two NV12 frames on the CPU into a new `dst`. The weight has a quarter of their width and
// height; 128 selects `src1` and 0 selects `src2`.
// No capture calls this; its tests do.
void mix_nv12_quarter_weight(const cv::Mat& src1, const cv::Mat& src2, const cv::Mat& weight,
                             cv::Mat& dst);

}  // namespace qohdr

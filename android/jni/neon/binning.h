// Reduction of 8-bit images by rounded means of 2x2 or 4x4 blocks.
#pragma once

#include <opencv2/core.hpp>

namespace qohdr {

// (rows + 1) / 2 x (cols + 1) / 2: an odd last row or column is paired with itself.
cv::Mat binning_by2_8UC1_neon(const cv::Mat& src);
// rows / 4 x cols / 4
cv::Mat binning_by4_8UC1_neon(const cv::Mat& src);
// rows / 2 x cols / 2
cv::Mat binning_by2_8UC3_neon(const cv::Mat& src);

// These write the complete blocks that fit into dst, and leave the rest of it as it is.
void binning_by2_8UC1_neon(const cv::Mat& src, cv::Mat& dst);
void binning_by4_8UC1_neon(const cv::Mat& src, cv::Mat& dst);
void binning_by2_8UC2_neon(const cv::Mat& src, cv::Mat& dst);

// A new NV12 frame, from a frame or from its planes. Its sides are rounded down to even numbers.
// By 4, the chroma is binned by 2 twice.
cv::Mat binning_by2_nv12(const cv::Mat& nv12);
cv::Mat binning_by4_y_uv(const cv::Mat& y, const cv::Mat& uv);
// No capture calls these; their tests do.
cv::Mat binning_by4_nv12(const cv::Mat& nv12);
cv::Mat binning_by2_y_uv(const cv::Mat& y, const cv::Mat& uv);

}  // namespace qohdr

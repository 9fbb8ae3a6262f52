// Low-pass filters of CV_8UC1 images, with replicated borders.
// No capture calls what this file declares; its tests do.
#pragma once

#include <opencv2/core.hpp>

namespace qohdr {

// One step of a Gaussian pyramid, to (rows + 1) / 2 x (cols + 1) / 2.
cv::Mat pyrDown_8UC1_neon(const cv::Mat& src);
void pyrDown_8UC1_neon(const cv::Mat& src, cv::Mat& dst);

// The 3x3 mean, into another image of the same size.
// No capture calls this; its tests do.
void blur_3x3_8UC1_neon(const cv::Mat& src, cv::Mat& dst);

}  // namespace qohdr

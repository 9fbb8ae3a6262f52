// The sharpness of a CV_8UC1 luma plane: the mean absolute Laplacian of its quarter-size image,
// weighted by brightness. Larger is sharper; a black or tiny image has sharpness 0.
#pragma once

#include <opencv2/core.hpp>
#include <vector>

namespace qohdr {

float get_sharpness(const cv::Mat& y);

// Includes the border columns, and limits each pixel's weighted response to 32767.
// No capture calls this; its tests do.
float get_sharpness_laplacian(const cv::Mat& y);

// The first of the frames with the largest get_sharpness_laplacian.
// No capture calls this; its tests do.
int get_sharpest_index(const std::vector<cv::Mat>& src);

}  // namespace qohdr

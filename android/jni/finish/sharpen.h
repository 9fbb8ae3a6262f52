// Unsharp masking of a CV_8UC1 luma. The detail is what a 3x3 Gaussian removes; the first
// `dead_zone` levels of it count as noise, and the rest is added `gain` times over, up to a limit.
#pragma once

#include <opencv2/core.hpp>

#include "gpu/cl_image.h"

namespace qohdr {

// In place. The limit `thresh` is below 128.
// No capture calls this; its tests do.
void ocl_sharpen(ClImage& image, int dead_zone, int thresh, int gain);

// Smooths the correction over 3x3 pixels first. The destination is allocated, and may be the
// source.
// No capture calls this; its tests do.
void detail_boost(const cv::Mat& src, cv::Mat& dst, int dead_zone, int limit, int gain);

}  // namespace qohdr

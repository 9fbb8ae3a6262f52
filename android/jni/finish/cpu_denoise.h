// No capture calls what this file declares; its tests do.
#pragma once

#include <opencv2/core.hpp>

namespace qohdr {

// Luma denoising on the CPU: non-local means on two levels of a Laplacian pyramid, at half size
// with h = `strength` and at quarter size with a quarter of that. The finest detail stays. The
// source is CV_8UC1, and its sides are multiples of 4.
void denoise(const cv::Mat& src, cv::Mat& dst, int strength);

}  // namespace qohdr

// Contrast-limited equalization of a fused luma, whose values reach beyond 0..255, into that range.
// clip_hi and clip_lo bound a bin's share of the pixels, as multiples of the uniform share.
#pragma once

#include <opencv2/core.hpp>

namespace qohdr {

class ClImage;

// How often the shares are clipped and normalised.
inline constexpr int kWideClipPasses = 15;

// In place, on a half-float GPU image.
void ocl_CLHE_wide(ClImage& y, float clip_hi, float clip_lo);

// On a continuous CV_32FC1 image, with the thread pool's help. dst is allocated if need be.
// No capture calls this; its tests do.
void CLHE_wide(const cv::Mat& src, cv::Mat& dst, float clip_hi, float clip_lo);

}  // namespace qohdr

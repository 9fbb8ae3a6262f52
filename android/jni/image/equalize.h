// Contrast-limited histogram equalization of whole 8-bit images. clip_hi and clip_lo bound a
// level's share of the pixels, and with it the curve's slope, as multiples of the uniform share.
#pragma once

#include <opencv2/core.hpp>

namespace qohdr {

// Equalizes a luma plane through a smooth half-size CV_32F gain map, which *pRatioImg receives
// unless it is null.
// No capture calls this; its tests do.
void CLHE(const cv::Mat& src, cv::Mat& dst, cv::Mat* pRatioImg, float clip_hi, float clip_lo);

// Lets a chroma plane's saturation follow that gain map, by a factor between 1 and 2.
// No capture calls this; its tests do.
void CLHE_UV(const cv::Mat& src, const cv::Mat& y_ratio, cv::Mat& dst);

// Equalize a frame's HSV value, or its three colour channels, into a frame of the same size that
// the caller allocates. *sat_gain receives the saturation gain that the frame can take.
// No capture calls these; their tests do.
void CLHE_NV12_HSV(const cv::Mat& nv12, cv::Mat& dst, float* sat_gain, float clip_hi,
                   float clip_lo);
void CLHE_NV12_BGR(const cv::Mat& nv12, cv::Mat& dst, float clip_hi, float clip_lo);

}  // namespace qohdr

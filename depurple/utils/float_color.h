// Between RGB and analog YUV, for CV_32FC3 images. Nothing is offset, scaled or clamped.
#pragma once

#include <opencv2/core.hpp>

namespace QoDeBlur {

cv::Mat rgb_to_yuv_f32(const cv::Mat& rgb);
cv::Mat yuv_to_rgb_f32(const cv::Mat& yuv);

}  // namespace QoDeBlur

// Raw NV12 files, and colour conversion in floating point: slower than neon/color.h, but rounded
// to the nearest level.
#pragma once

#include <opencv2/core.hpp>
#include <string>

namespace qohdr {

// Empty when the file cannot be opened or is too short.
cv::Mat read_nv12(const std::string& path, int width, int height);
cv::Mat read_nv12_as_bgr(const std::string& path, int width, int height);

cv::Mat nv12_to_bgr(const cv::Mat& nv12);
// A 2x2 block takes the chroma of its top-left pixel. Other depths are converted to 8 bits first.
cv::Mat bgr_to_nv12(const cv::Mat& bgr);

}  // namespace qohdr

// Raw NV12 files, and colour conversion in floating point: slower than neon/color.h, but rounded
// to the nearest level.
#pragma once

#include <opencv2/core.hpp>
#include <string>

#include "neon/nv12.h"
#include "support/check.h"

namespace qohdr {

// Empty when the file cannot be opened or is too short.
// No capture calls this; its tests do.
cv::Mat read_nv12(const std::string& path, int width, int height);
// No capture calls this; its tests do.
cv::Mat read_nv12_as_bgr(const std::string& path, int width, int height);

// The CV_8UC3 picture of to_bgr(y, u - 128, v - 128) at each pixel of a frame.
template <typename ToBgr>
cv::Mat map_nv12_pixels(const cv::Mat& nv12, ToBgr to_bgr) {
  QO_ASSERT(nv12.rows % 3 == 0 && nv12.cols % 2 == 0);
  const cv::Mat_<uint8_t> luma = nv12_luma(nv12);
  const cv::Mat_<cv::Vec2b> chroma = nv12_chroma(nv12);
  cv::Mat_<cv::Vec3b> bgr(luma.size());
  for (int y = 0; y < bgr.rows; ++y) {
    for (int x = 0; x < bgr.cols; ++x) {
      const cv::Vec2b uv = chroma(y / 2, x / 2);
      bgr(y, x) = to_bgr(luma(y, x), uv[0] - 128.0f, uv[1] - 128.0f);
    }
  }
  return bgr;
}

// No capture calls this; its tests do.
cv::Mat nv12_to_bgr(const cv::Mat& nv12);
// A 2x2 block takes the chroma of its top-left pixel. Other depths are converted to 8 bits first.
cv::Mat bgr_to_nv12(const cv::Mat& bgr);

}  // namespace qohdr

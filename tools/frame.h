#pragma once

#include <opencv2/core.hpp>

namespace tools {

// An NV12 picture.
struct Frame {
  cv::Mat y;   // CV_8UC1
  cv::Mat uv;  // CV_8UC2, half the size

  Frame clone() const { return {y.clone(), uv.clone()}; }
};

// Full-range BT.601.
Frame from_bgr(const cv::Mat& bgr);
cv::Mat to_bgr(const Frame& frame);

}  // namespace tools

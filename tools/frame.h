#pragma once

#include <opencv2/core.hpp>
#include <string>
#include <string_view>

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

// Files that end in .nv12 or .yuv hold packed NV12 of `nv12_size`; all others are images, of which
// an odd last row or column is dropped. Throws std::runtime_error with a line for the user.
Frame read_frame(const std::string& path, cv::Size nv12_size);
// The longest side of a frame, or of a box in one, that a command line may give.
constexpr int kMaxFrameSide = 32768;

// The size of NV12 frames as a command line gives it: WxH, each side from 2 to kMaxFrameSide.
// Throws std::runtime_error with a line for the user.
cv::Size parse_nv12_size(std::string_view text);
// False if the file could not be written.
bool write_frame(const std::string& path, const Frame& frame);

}  // namespace tools

// What a frame that moved far is cut out and filled against: the image it is aligned onto, and how
// the frame's tones meet its.
#pragma once

#include <opencv2/core.hpp>

namespace qohdr::zoom {

// What the two warps of a region are compared with, and how the frame's tones meet its.
struct Target {
  cv::Mat y;            // the target's luma over the region
  cv::Mat uv;           // its chroma, of half the size; empty where the place is not to be filled
  cv::Mat curve;        // brightens the frame where it is `darker` than the target, else the target
  bool darker = false;  // whether the frame is the darker of the two
};

}  // namespace qohdr::zoom

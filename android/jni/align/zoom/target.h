// What a frame that moved far is cut out and filled against: the image it is aligned onto, and how
// the frame's tones meet its.
#pragma once

#include <opencv2/core.hpp>

namespace qohdr::zoom {

// What the two warps of a region are compared with, and how the frame's tones meet its.
struct Target {
  cv::Mat y;  // the target's luma over the region
  // Its chroma, of half the size, or empty. A darker frame has the place that its thing hid filled
  // only where it is given; a brighter frame is compared with the target's primaries, each
  // brightened, where one of them is brightened to the clip.
  cv::Mat uv;
  cv::Mat curve;        // brightens the frame where it is `darker` than the target, else the target
  bool darker = false;  // whether the frame is the darker of the two
};

}  // namespace qohdr::zoom

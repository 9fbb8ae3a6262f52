// How much of its hue a reference has lost towards its white, at a level: near white its chroma is
// a faint hue, its noise and the tints of a primary clipped before the others, and no longer the
// hue that a darker frame shows there.
#pragma once

#include <cstdint>
#include <opencv2/core.hpp>

namespace qohdr::zoom {

// How much of its hue the reference has lost at a level, 0 to 1.
float hue_lost(uint8_t level);

// How much of its hue the reference has lost at each pixel of a CV_8UC1 image (CV_32FC1).
cv::Mat hue_lost_at(const cv::Mat& levels);

}  // namespace qohdr::zoom

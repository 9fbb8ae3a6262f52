/*
 * Reduces the three channels of each BGR pixel to one value, by their extremes.
 */
#include "deghost/channels.h"

#include "deghost/pixel_kernels.h"
#include "support/check.h"

namespace qohdr {

void check_bgr_pair(const cv::Mat& a, const cv::Mat& b) {
  QO_ASSERT(a.size() == b.size());
  QO_ASSERT(a.type() == CV_8UC3 && b.type() == CV_8UC3);
}

cv::Mat max_channel_difference(const cv::Mat& a, const cv::Mat& b) {
  cv::Mat difference(a.size(), CV_8UC3);
  absdiff_8UC3_neon(a, b, difference);
  return channel_max(difference);
}

// The darkest channel decides: (255, 255, 251) stays 0, while (252, 252, 252) gives 255.
cv::Mat near_white(const cv::Mat& bgr) { return channel_min(bgr) >= kNearWhiteLevel; }

}  // namespace qohdr

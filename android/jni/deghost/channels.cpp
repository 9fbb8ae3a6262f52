#include "deghost/channels.h"

#include "deghost/pixel_kernels.h"
#include "neon/channel_extremes.h"
#include "support/check.h"

namespace qohdr {

cv::Mat channel_max(const cv::Mat& bgr) {
  cv::Mat result(bgr.size(), CV_8UC1);
  get_max_from_3channels_8u_neon(bgr, result);
  return result;
}

cv::Mat channel_min(const cv::Mat& bgr) {
  cv::Mat result(bgr.size(), CV_8UC1);
  get_min_from_3channels_8u_neon(bgr, result);
  return result;
}

void check_bgr_pair(const cv::Mat& a, const cv::Mat& b) {
  QO_ASSERT(a.size() == b.size());
  QO_ASSERT(a.type() == CV_8UC3 && b.type() == CV_8UC3);
}

cv::Mat max_channel_difference(const cv::Mat& a, const cv::Mat& b) {
  cv::Mat difference(a.size(), CV_8UC3);
  absdiff_8UC3_neon(a, b, difference);
  return channel_max(difference);
}

cv::Mat near_white(const cv::Mat& bgr) { return channel_min(bgr) >= kNearWhiteLevel; }

}  // namespace qohdr

// The largest or smallest channel of each CV_8UC3 pixel, into a CV_8UC1 image of the same size that
// the caller allocates.
#pragma once

#include <opencv2/core.hpp>

namespace qohdr {

void get_max_from_3channels_8u_neon(const cv::Mat& src, cv::Mat& dst);
void get_min_from_3channels_8u_neon(const cv::Mat& src, cv::Mat& dst);

// The same, into an image of their own.
cv::Mat channel_max(const cv::Mat& bgr);
cv::Mat channel_min(const cv::Mat& bgr);

}  // namespace qohdr

// The largest or smallest channel of each CV_8UC3 pixel, into a CV_8UC1 image of the same size that
// the caller allocates.
#pragma once

#include <opencv2/core.hpp>

namespace qohdr {

void get_max_from_3channels_8u_neon(const cv::Mat& src, cv::Mat& dst);
void get_min_from_3channels_8u_neon(const cv::Mat& src, cv::Mat& dst);

}  // namespace qohdr

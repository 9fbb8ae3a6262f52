// No capture calls what this file declares; its tests do.
#pragma once

#include <opencv2/core.hpp>

namespace qohdr {

// One table for a whole CV_8UC1 or CV_16UC1 image, which lifts a dark one until six of its
// percentiles reach their targets. It starts as the identity. Each pass equalizes only the levels
// between the percentiles that are bright enough already, and is allowed a steeper slope than the
// passes before it once those have stopped helping.
cv::Mat percentile_table(const cv::Mat& image);

}  // namespace qohdr

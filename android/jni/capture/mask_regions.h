// Regions of CV_8UC1 masks, connected through their four neighbours.
#pragma once

#include <opencv2/core.hpp>

namespace qohdr {

// The largest sum of values over one region of non-zero pixels; 0 if there is none.
float max_connected_region_sum(const cv::Mat& mask);

// In a mask of 0 and 255, sets all background that the top-left corner does not reach.
// No capture calls this; its tests do.
void fill_mask_holes(cv::Mat& mask);

}  // namespace qohdr

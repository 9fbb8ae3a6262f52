// No capture calls what this file declares; its tests do.
#pragma once

#include <opencv2/core.hpp>
#include <vector>

#include "image/blocks.h"

namespace qohdr {

// 255 over the large, dark and smooth areas of a CV_8UC1 luma plane, with soft edges.
cv::Mat get_rough_sky_mask(const cv::Mat& y);

// Drops the regions whose mean in img is more than 10 levels above the darkest region's.
void remove_brighter_regions(std::vector<Block>& regions, const cv::Mat& img);

}  // namespace qohdr

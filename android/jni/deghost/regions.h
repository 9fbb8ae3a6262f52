// Operations on the 4-connected regions of a mask.
#pragma once

#include <opencv2/core.hpp>
#include <vector>

namespace qohdr {

// Raises every region of values above 100 that holds a value above 220 to 255, in place.
void regions_union(cv::Mat& merged);

// Spreads the ghost marks of `mask` (0) over the regions in which one of the three `maps` is not 0.
// A region becomes ghost as a whole when it holds 100 ghost pixels, or `min_count` of them that are
// `min_ratio` of its area.
// No capture calls this; its tests do.
void expand_mask(const cv::Mat& ev0, cv::Mat& mask, const std::vector<cv::Mat>& maps, int min_count,
                 float min_ratio);

// Fills the holes of `src_dark` (mask 0) from the source pixels (mask 255) within `radius` of each
// hole along the rows and columns. A hole pixel takes the colour of the source that looks most like
// it in the guide image `src_light`. The work is bounded: of very large holes a part stays
// unfilled.
void myinpaint(cv::Mat& src_dark, const cv::Mat& src_light, const cv::Mat& mask, int radius);

}  // namespace qohdr

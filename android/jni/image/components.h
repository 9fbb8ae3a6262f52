// The regions of the non-zero pixels of a CV_8UC1 mask.
#pragma once

#include <cstdint>
#include <functional>
#include <opencv2/core.hpp>
#include <vector>

namespace qohdr {

// Its 4-connected components come in the raster order of their first pixel, their points breadth
// first from it.
void find_connected_components(const cv::Mat& mask,
                               std::vector<std::vector<cv::Point>>& components);

// Clears every component of at most max_size pixels.
void remove_small_blobs(cv::Mat& mask, int max_size);

// The pixels of a CV_8UC1 mask that its zeros around them keep from its border.
cv::Mat holes_of(const cv::Mat& mask);

// The 8-connected regions of a CV_8UC1 mask that hold a non-zero pixel of `seed`, of its size, at
// 255; the seed's pixels off the mask are not among them.
cv::Mat regions_touching(const cv::Mat& mask, const cv::Mat& seed);

// The 8-connected regions of a CV_8UC1 mask for which `holds(counted, marked)` holds, given how
// many of a region's pixels are non-zero in `counted` and how many of those in `marked` too (both
// CV_8UC1, of its size), at 255.
cv::Mat regions_where(const cv::Mat& mask, const cv::Mat& counted, const cv::Mat& marked,
                      const std::function<bool(int counted, int marked)>& holds);

// A CV_8UC1 image of the CV_32SC1 `labels`' size, each pixel the value that `values` gives its
// label.
cv::Mat painted_by_label(const cv::Mat& labels, const std::vector<uint8_t>& values);

}  // namespace qohdr

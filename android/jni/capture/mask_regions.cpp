/*
 * Analyses masks by labelling connected pixels and by flooding the background from a corner.
 */
#include "capture/mask_regions.h"

#include <algorithm>
#include <opencv2/imgproc.hpp>
#include <vector>

namespace qohdr {

float max_connected_region_sum(const cv::Mat& mask) {
  cv::Mat labels;
  std::vector<int64_t> sums(cv::connectedComponents(mask, labels, 4, CV_32S));
  for (int y = 0; y < mask.rows; ++y) {
    for (int x = 0; x < mask.cols; ++x) sums[labels.at<int>(y, x)] += mask.at<uchar>(y, x);
  }
  // Label 0 gathers the zero pixels, so its sum stays 0.
  return static_cast<float>(std::ranges::max(sums));
}

void fill_mask_holes(cv::Mat& mask) {
  // Floods a copy, since mask still needs its own holes.
  cv::Mat reached = mask.clone();
  cv::floodFill(reached, {0, 0}, 255);
  mask |= ~reached;
}

}  // namespace qohdr

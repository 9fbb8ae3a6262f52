// The corners around which global alignment matches its blocks: strong, well spread, unsaturated.
#pragma once

#include <opencv2/core.hpp>
#include <vector>

#include "align/global/parameters.h"

namespace qohdr {

struct CornerPoint {
  int x;
  int y;
  int score;

  bool operator==(const CornerPoint&) const = default;
};

// The corners of an image, found on its `reduced` copy: in full-size pixels, best first. For a
// frame brighter than the image, which shows its shadows, an area of the grid without corners at
// the threshold takes those of a third of it; they follow the others.
std::vector<CornerPoint> detect_align_corners(const GLOBAL_ALIGN_PARA& params,
                                              const cv::Mat& reduced,
                                              bool for_brighter_frame = false);

// FAST corners of the image after a 3x3 box blur.
std::vector<cv::KeyPoint> fast_corners_blurred(const cv::Mat& image, int threshold);

// The best keypoints of each of `areas` equal parts of the image, all further than `min_distance`
// from one another; best first.
std::vector<CornerPoint> select_corners_on_grid(const std::vector<cv::KeyPoint>& keypoints,
                                                int max_per_area, cv::Size areas, int min_distance,
                                                cv::Size image);

// Keeps the corners with margin < x <= width - margin, and likewise in y.
void remove_border_corners(std::vector<CornerPoint>& corners, int margin, cv::Size image);

}  // namespace qohdr

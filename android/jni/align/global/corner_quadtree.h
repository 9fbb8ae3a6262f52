// Thins keypoints out evenly: the image is quartered until there are enough cells, and each cell
// keeps its strongest keypoint.
// No capture calls what this file declares; its tests do.
#pragma once

#include <array>
#include <opencv2/core.hpp>
#include <vector>

namespace qohdr {

struct CornerQuadNode {
  cv::Rect bounds;
  std::vector<cv::KeyPoint> kps;

  bool final() const { return kps.size() == 1; }
};

// The quadrants of a node: upper left, upper right, lower left, lower right.
std::array<CornerQuadNode, 4> split_corner_quad(const CornerQuadNode& node);

// About `wanted` of the keypoints, whose positions lie in an area of the given size.
// No capture calls this; its tests do.
std::vector<cv::KeyPoint> distribute_corners_quadtree(const std::vector<cv::KeyPoint>& keypoints,
                                                      cv::Size area, int wanted);

}  // namespace qohdr

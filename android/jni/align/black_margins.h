// A frame can reach us with lines at its edge that hold no picture: black rows or columns that a
// crop or a warp upstream left, softened where the frame was resampled after it. In the reference
// such a margin would be fused as the darkest shadow of the scene, although the darker frames saw
// the scene there. It takes the reference's first line of picture instead, and the fusion then
// weighs the frames on it as it does on that line.
#pragma once

#include <opencv2/core.hpp>
#include <span>

namespace qohdr {

// In lines of luma from each edge.
struct BlackMargins {
  int top = 0;
  int bottom = 0;
  int left = 0;
  int right = 0;

  bool any() const { return top > 0 || bottom > 0 || left > 0 || right > 0; }
};

// Whether a line at an edge of the luma, CV_8UC1 and not empty, is black, as every margin begins.
bool has_black_edge_line(const cv::Mat& luma);

// The reference's margins: the lines at an edge that are black in it while a frame darker than it
// over all shows light on them, then the few lines that blend black with the picture. A line black
// in every frame is the scene's own. The lumas are CV_8UC1 of one size, aligned to the reference.
BlackMargins find_black_margins(const cv::Mat& reference, std::span<const cv::Mat> others);

// Each margin line of the luma, and of the chroma at half its size, becomes a copy of the first
// line inside the margins.
void fill_black_margins(cv::Mat& y, cv::Mat& uv, const BlackMargins& margins);

}  // namespace qohdr

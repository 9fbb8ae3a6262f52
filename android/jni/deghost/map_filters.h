// Small in-place filters that clean, grow and soften difference maps, weights and masks.
#pragma once

#include <initializer_list>
#include <opencv2/core.hpp>

namespace qohdr {

// The side of the square by which a map shrinks or grows by one pixel on every side.
inline constexpr int kOnePixelAround = 3;

// Every pixel becomes the smallest (the largest) value of the square around it.
void erode_square(cv::Mat& map, int window);
void dilate_square(cv::Mat& map, int window);
// Keeps only what a whole square fits into: an erosion, then a dilation by the same square.
void open_square(cv::Mat& map, int window);
// Fills the gaps and holes that no whole square fits into: a dilation, then an erosion by the same
// square.
void close_square(cv::Mat& map, int window);

void box_mean(cv::Mat& map, int window);
// The same, into a new map.
cv::Mat box_mean_of(const cv::Mat& map, int window);
void smooth_gaussian(cv::Mat& map, int window);

// Widens differences into their surroundings: for each window in turn, every pixel keeps the larger
// of its own value and the mean around it.
void spread_differences(cv::Mat& map, std::initializer_list<int> windows);

// Fills the holes of a 0/255 mask into which no 3 x 3 square fits.
void close_mask(cv::Mat& mask);

// A small map brought to the frame's size, bilinearly.
cv::Mat enlarged(const cv::Mat& map, cv::Size size);

// The sum of a single-channel map without a margin on every side; 0 when that leaves nothing.
float interior_sum(const cv::Mat& map, int margin);

// `map` with 0 within a margin of every side; all 0 when that leaves nothing.
cv::Mat interior_only(const cv::Mat& map, int margin);

}  // namespace qohdr

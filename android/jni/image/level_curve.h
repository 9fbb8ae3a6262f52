#pragma once

#include <array>
#include <opencv2/core.hpp>

namespace qohdr {

// One value for each level of an 8-bit image.
using LevelCurve = std::array<float, 256>;

// No capture calls this; only the chroma boost, the sharpening and the detail curve, which their
// tests run, do.
LevelCurve identity_curve();

// From 256 counts or values of any depth.
// No capture calls this; only the detail curve, the equalization and get_hist_quantiles, which
// their tests run, do.
LevelCurve to_level_curve(const cv::Mat& values);

// A 1 x 256 table for cv::LUT, rounded and saturated for an integer depth.
cv::Mat to_table(const LevelCurve& curve, int depth);

// Each pixel of a CV_8UC1 image taken through `curve` (CV_32FC1).
cv::Mat1f looked_up(const cv::Mat& levels, const LevelCurve& curve);

// Each pixel of a CV_8UC1 image taken through `curve`, a function of the level (CV_32FC1).
template <typename Curve>
cv::Mat1f looked_up(const cv::Mat& levels, const Curve& curve) {
  LevelCurve table;
  for (int level = 0; level < 256; ++level) table[level] = static_cast<float>(curve(level));
  return looked_up(levels, table);
}

// From level 4 up, lifts the curve until it never falls and gains a level in every four.
void raise_to_minimum_slope(LevelCurve& curve);

}  // namespace qohdr

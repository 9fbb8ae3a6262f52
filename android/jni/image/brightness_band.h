// What the joint histogram of two exposures says about how one follows the other.
#pragma once

#include <opencv2/core.hpp>
#include <utility>
#include <vector>

namespace qohdr {

// For each of the 256 levels of one image, the (low, high) bounds of the other's usual values.
using BrightnessBand = std::vector<std::pair<float, float>>;

// The band of b_img per level of a_img, in one channel of two CV_8UC3 images: the mean -/+ three
// standard deviations, smoothed, rising and within 0..255.
void get_curve_hist2d(const cv::Mat& a_img, const cv::Mat& b_img, BrightnessBand& band, int border,
                      int channel);

// A 256 x 1 CV_8U curve from column to row, through the medians of the rows (or the columns) of a
// 256 x 256 CV_32S joint histogram. False, with the curve untouched, when there are too few.
// No capture calls this; its tests do.
bool get_curve_hist2d_median(const cv::Mat& hist2d, cv::Mat& curve, bool by_rows);

struct HistogramSpread {
  float mean = 0;
  float lo = 0;     // mean - 3 sigma
  float hi = 0;     // mean + 3 sigma
  int total = 0;    // samples
  int outside = 0;  // samples below lo or above hi
};

// Of 256 counts; all zero for an empty histogram.
HistogramSpread hist_mean_3sigma(const int* hist);

}  // namespace qohdr

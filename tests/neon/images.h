#pragma once

#include <algorithm>
#include <cmath>
#include <opencv2/core.hpp>

#include "tests/support/gpu_fixture.h"

namespace qohdr::test {

// Wider than two vectors, and a multiple of nothing.
inline const cv::Size kOddSize(83, 13);

// Noise over the whole range of an integer depth; floats lie within +-1000.
inline cv::Mat full_range_noise(cv::Size size, int type, int seed) {
  constexpr double kRanges[][2] = {{0, 256},        {-128, 128},        {0, 65536},
                                   {-32768, 32768}, {INT_MIN, INT_MAX}, {-1000, 1000}};
  const auto [low, high] = kRanges[CV_MAT_DEPTH(type)];
  return noise(size, type, seed, low, high);
}

// The same pixels, as a view whose rows are padded.
inline cv::Mat as_view(const cv::Mat& image) {
  cv::Mat view = full_range_noise(image.size() + cv::Size(5, 2), image.type(),
                                  99)(cv::Rect({3, 1}, image.size()));
  image.copyTo(view);
  return view;
}

// One column for each channel of each pixel.
inline cv::Mat1d elements(const cv::Mat& image) {
  cv::Mat1d values;
  image.reshape(1).convertTo(values, CV_64F);
  if (image.depth() == CV_32S) {  // on Arm, convertTo passes these through floats
    const cv::Mat1i integers = image.reshape(1);
    std::copy(integers.begin(), integers.end(), values.begin());
  }
  return values;
}

// An image whose element in row y and column i, counted over all channels, is model(y, i).
template <typename Model>
cv::Mat modelled(cv::Size size, int channels, Model model) {
  cv::Mat1d values(size.height, size.width * channels);
  for (int y = 0; y < values.rows; ++y) {
    for (int i = 0; i < values.cols; ++i) values(y, i) = model(y, i);
  }
  return values.reshape(channels);
}

}  // namespace qohdr::test

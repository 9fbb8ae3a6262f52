// Small synthetic images for the weight and mask builders.
#pragma once

#include <gtest/gtest.h>

#include <opencv2/core.hpp>

namespace qohdr::test {

inline const cv::Size kMapSize(96, 80);
inline const cv::Point kCentre(48, 40);

inline cv::Mat flat(cv::Vec3b colour) { return {kMapSize, CV_8UC3, cv::Scalar(colour)}; }
inline cv::Mat grey(int level) { return flat(cv::Vec3b::all(level)); }

inline cv::Rect centred_square(int side) {
  return {kCentre.x - side / 2, kCentre.y - side / 2, side, side};
}

// A copy of the image with a square of the given colour in its centre.
inline cv::Mat with_square(const cv::Mat& image, int side, const cv::Scalar& colour) {
  cv::Mat result = image.clone();
  result(centred_square(side)).setTo(colour);
  return result;
}

inline int at(const cv::Mat& map, int right_of_centre = 0, int below_centre = 0) {
  return map.at<uint8_t>(kCentre + cv::Point(right_of_centre, below_centre));
}

inline ::testing::AssertionResult all_are(const cv::Mat& map, double value) {
  double low = 0;
  double high = 0;
  cv::minMaxLoc(map, &low, &high);
  if (!map.empty() && low == value && high == value) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "values run from " << low << " to " << high;
}

}  // namespace qohdr::test

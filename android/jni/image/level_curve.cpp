/*
 * Converts between 256-entry float curves and OpenCV matrices, and applies and adjusts such
 * curves.
 */
#include "image/level_curve.h"

#include <algorithm>
#include <numeric>

#include "support/check.h"

namespace qohdr {

LevelCurve identity_curve() {
  LevelCurve curve;
  std::iota(curve.begin(), curve.end(), 0.0f);
  return curve;
}

LevelCurve to_level_curve(const cv::Mat& values) {
  QO_ASSERT(values.total() == 256 && values.channels() == 1);
  LevelCurve curve;
  // The temporary header wraps the curve's memory. Its size and type already match the result, so
  // convertTo writes there and allocates nothing.
  values.convertTo(cv::Mat(values.size(), CV_32FC1, curve.data()), CV_32F);
  return curve;
}

cv::Mat to_table(const LevelCurve& curve, int depth) {
  cv::Mat table;
  // Wrapping the array gives a column that shares its memory. convertTo copies it, so the table
  // may outlive the curve.
  cv::Mat(curve).reshape(1, 1).convertTo(table, depth);
  return table;
}

cv::Mat1f looked_up(const cv::Mat& levels, const LevelCurve& curve) {
  QO_ASSERT(levels.type() == CV_8UC1);
  cv::Mat1f result;
  cv::LUT(levels, to_table(curve, CV_32F), result);
  return result;
}

void raise_to_minimum_slope(LevelCurve& curve) {
  constexpr size_t kLevelsPerRise = 4;
  for (size_t i = kLevelsPerRise; i < curve.size(); ++i) {
    // Works upwards on values already lifted: a flat curve of 10 becomes 11 at level 4 and 12 at
    // level 8.
    curve[i] = std::max({curve[i], curve[i - 1], curve[i - kLevelsPerRise] + 1});
  }
}

}  // namespace qohdr

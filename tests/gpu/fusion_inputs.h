// Small inputs for the tests of the fusion kernels.
#pragma once

#include <functional>

#include "tests/support/gpu_fixture.h"

namespace qohdr::test {

// Leaves a remainder at every level.
inline const cv::Size kOddSize(43, 27);

inline SharedImage flat(cv::Size dims, cv::Scalar value, int type = CV_8UC1) {
  return make_cli_copy(cv::Mat(dims, type, value));
}

inline ClImage flat_half(cv::Size dims, double value) {
  return upload_as(cv::Mat(dims, CV_32F, cv::Scalar(value)), kHalf);
}

inline cv::Mat constant(cv::Size dims, double value) { return {dims, CV_32F, cv::Scalar(value)}; }

// The curve receives the entry's index, a level, and its results are held as half floats.
inline ClImage table(const std::function<double(int)>& curve) {
  return upload_as(table_of(CV_32F, curve), kHalf);
}

inline ClImage table(double value) {
  return table([=](int) { return value; });
}

// Peaks at 1 on the centre and falls off alike on both sides: one sigma away it is exp(-0.5) =
// 0.61, which bell(225) reaches at level 189.
inline ClImage bell(double centre, double sigma = 36) {
  return table([=](int i) { return std::exp(-(i - centre) * (i - centre) / (2 * sigma * sigma)); });
}

}  // namespace qohdr::test

// What tests of GPU code share.
#pragma once

#include <gtest/gtest.h>

#include <functional>

#include "gpu/cl_image.h"

namespace qohdr::test {

// Runs each test inside a capture's OpenCL environment.
class GpuTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
};

// m's values in an image of the given depth, such as kHalf. ClImage::to_mat() brings them back.
ClImage upload_as(const cv::Mat& m, int depth);

// A destination that shows any pixel a kernel leaves unwritten: 205 in bytes, -12851 in shorts,
// and a large negative number in half and float images.
ClImage poisoned(cv::Size dims, int type);

// Uniform noise in [low, high), the same for the same seed.
cv::Mat noise(cv::Size dims, int type, int seed = 1, double low = 0, double high = 256);

// A 1x256 table of the given type: entry(0) to entry(255).
cv::Mat table_of(int type, const std::function<double(int)>& entry);

// Whether the sizes and channels agree and no value is further off than `tolerance`, whatever the
// depths. A failure names the worst pixel.
::testing::AssertionResult matches(const cv::Mat& actual, const cv::Mat& expected,
                                   double tolerance = 0);
::testing::AssertionResult matches(const ClImage& actual, const cv::Mat& expected,
                                   double tolerance = 0);

}  // namespace qohdr::test

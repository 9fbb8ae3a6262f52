#include <gtest/gtest.h>

#include <cstring>
#include <opencv2/imgproc.hpp>
#include <vector>

#include "deghost/masked_mean.h"
#include "tests/deghost/blurred_masked_mean.h"

namespace qohdr::test {
namespace {

// Bit for bit the blurs' mean at the pixels asked for: over random levels and marks in frames
// smaller than the window and larger, at every pixel, with squares that hold no mark and squares
// that reach over every edge.
TEST(MaskedMeansAt, AreTheQuotientOfTheFloatBlurs) {
  cv::RNG rng(7);
  for (const cv::Size size :
       {cv::Size(5, 4), cv::Size(9, 7), cv::Size(64, 48), cv::Size(251, 97)}) {
    for (const int window : {3, 7}) {
      for (const double share : {0.0, 0.05, 0.5, 1.0}) {
        SCOPED_TRACE(testing::Message() << size << " window " << window << " share " << share);
        cv::Mat levels(size, CV_8UC3), chance(size, CV_32FC1);
        rng.fill(levels, cv::RNG::UNIFORM, 0, 256);
        rng.fill(chance, cv::RNG::UNIFORM, 0, 1);
        const cv::Mat where = chance < share;
        std::vector<cv::Point> every;
        cv::findNonZero(cv::Mat(size, CV_8UC1, cv::Scalar(1)), every);
        const std::vector<cv::Vec3f> means = masked_means_at(levels, where, window, every);
        const cv::Mat expected = blurred_masked_mean(levels, where, window);
        ASSERT_EQ(means.size(), every.size());
        EXPECT_EQ(std::memcmp(means.data(), expected.data, expected.total() * expected.elemSize()),
                  0);
        if (share >= 0.5) {
          EXPECT_GT(cv::countNonZero(expected.reshape(1)), 0);
        }
      }
    }
  }
}

// As cv::min() and cv::Mat::convertTo() take every mean that a square of 7 x 7 can give, the
// quotient of the blurred sum of any levels of any count of marks, to levels.
TEST(CappedLevel, IsTheLevelThatTheFloatImageIsTakenTo) {
  constexpr int kWindow = 7, kMost = 48;
  const double per_pixel = 1.0 / (kWindow * kWindow);
  std::vector<float> means;
  for (int count = 1; count <= kWindow * kWindow; ++count) {
    const float mean_count = static_cast<float>(count * per_pixel);
    for (int sum = 0; sum <= 255 * count; ++sum) {
      means.push_back(static_cast<float>(sum * per_pixel) / mean_count);
    }
  }
  const cv::Mat image(1, static_cast<int>(means.size()), CV_32FC1, means.data());
  for (const int offset : {0, 10, 29, 49}) {
    SCOPED_TRACE(offset);
    cv::Mat expected;
    cv::Mat(cv::min(image, kMost)).convertTo(expected, CV_8UC1, 1, offset);
    int wrong = 0;
    for (size_t k = 0; k < means.size(); ++k) {
      wrong += capped_level(means[k], kMost, offset) != expected.at<uchar>(static_cast<int>(k));
    }
    EXPECT_EQ(wrong, 0);
  }
}

}  // namespace
}  // namespace qohdr::test

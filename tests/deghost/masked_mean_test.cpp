#include <gtest/gtest.h>

#include <cstring>
#include <opencv2/imgproc.hpp>
#include <vector>

#include "deghost/masked_mean.h"

namespace qohdr::test {
namespace {

// The mean over the marks in every pixel's square, of the whole frame, by float blurs.
cv::Mat blurred_masked_mean(const cv::Mat& levels, const cv::Mat& where, int window) {
  cv::Mat sums, counts;
  levels.convertTo(sums, CV_32FC3);
  sums.setTo(cv::Scalar::all(0), ~where);
  where.convertTo(counts, CV_32FC1, 1.0 / 255);
  cv::blur(sums, sums, {window, window});
  cv::blur(counts, counts, {window, window});
  cv::Mat counts3;
  cv::merge(std::vector{counts, counts, counts}, counts3);
  cv::max(counts3, 1e-6f, counts3);
  cv::divide(sums, counts3, sums);
  return sums;
}

// Bit for bit the blurs' mean where it is asked for, and 0 elsewhere: over random levels and marks
// in frames smaller than the window and larger, with every pixel asked for and with some, with
// squares that hold no mark and squares that reach over every edge.
TEST(MaskedMeanAt, IsTheQuotientOfTheFloatBlursWhereAsked) {
  cv::RNG rng(7);
  for (const cv::Size size :
       {cv::Size(5, 4), cv::Size(9, 7), cv::Size(64, 48), cv::Size(251, 97)}) {
    for (const int window : {3, 7}) {
      for (const double share : {0.0, 0.05, 0.5, 1.0}) {
        SCOPED_TRACE(testing::Message() << size << " window " << window << " share " << share);
        cv::Mat levels(size, CV_8UC3), chance(size, CV_32FC1), asked(size, CV_8UC1);
        rng.fill(levels, cv::RNG::UNIFORM, 0, 256);
        rng.fill(chance, cv::RNG::UNIFORM, 0, 1);
        const cv::Mat where = chance < share;
        rng.fill(asked, cv::RNG::UNIFORM, 0, 2);
        asked.row(0).setTo(1);
        asked.col(size.width - 1).setTo(1);
        const cv::Mat means = masked_mean_at(levels, where, window, asked);
        cv::Mat expected(size, CV_32FC3, cv::Scalar::all(0));
        blurred_masked_mean(levels, where, window).copyTo(expected, asked);
        EXPECT_EQ(cv::norm(means, expected, cv::NORM_INF), 0);
        EXPECT_EQ(std::memcmp(means.data, expected.data, means.total() * means.elemSize()), 0);
        if (share >= 0.5) {
          EXPECT_GT(cv::countNonZero(means.reshape(1)), 0);
        }
      }
    }
  }
}

}  // namespace
}  // namespace qohdr::test

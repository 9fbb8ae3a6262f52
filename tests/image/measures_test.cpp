// Histograms, tables, local statistics and sharpness.
#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>
#include <opencv2/ximgproc/edge_filter.hpp>

#include "image/histogram.h"
#include "image/local_statistics.h"
#include "image/lut.h"
#include "image/sharpness.h"
#include "tests/neon/images.h"
#include "tests/support/refusal.h"

namespace qohdr::test {
namespace {

// The view has gaps between its rows, so counting must follow the row step. The last check asks
// for running sums divided by the pixel count, ending at 1.
TEST(Histogram, MatchesOpenCv) {
  for (cv::Size size : {kOddSize, cv::Size(10, 10)}) {
    const cv::Mat src = noise(size, CV_8U);
    cv::Mat1f counts;
    cv::calcHist(std::vector{src}, {0}, {}, counts, {256}, {0, 256});
    counts = counts.t();
    EXPECT_TRUE(matches(calc_hist_8UC1(as_view(src)), counts));
    EXPECT_TRUE(matches(calc_hist_8u_MT(src), counts));
    for (int level = 1; level < 256; ++level) counts(level) += counts(level - 1);
    EXPECT_TRUE(matches(calc_hist_8UC1(src, true, true), counts / size.area(), 1e-6));
  }
}

// Pixels below the start level are ignored and the answer is relative to it: from 11 on only the
// 200s remain, giving 200 - 11 = 189. With no pixel left the answer is 0.
TEST(Histogram, QuantilesCountFromTheStartLevel) {
  using Levels = std::vector<uint8_t>;
  const cv::Mat1b image({1, 4}, {10, 200, 10, 200});
  EXPECT_EQ(get_hist_quantiles(image, {0.5f, 0.95f}, 0), Levels({10, 200}));
  EXPECT_EQ(get_hist_quantiles(image, {0.1f}, 11), Levels({189}));
  EXPECT_EQ(get_hist_quantiles(image, {0.5f}, 201), Levels({0}));
}

TEST(Lut, MatchesOpenCvOnViews) {
  const cv::Mat table = noise({1, 256}, CV_8U, 2);
  for (const auto& [look_up, type] : {std::pair{&LUT_8UC1, CV_8UC1}, {LUT_8UC3, CV_8UC3}}) {
    cv::Mat image = as_view(noise(kOddSize, type)), expected;
    cv::LUT(image, table, expected);
    // Source and destination are the same view, so the lookup must work in place; the expected
    // image is made beforehand.
    look_up(image, table, image);
    EXPECT_TRUE(matches(image, expected));
  }
  cv::Mat image(2, 2, CV_8U);
  expect_refusals({{"lut.total() >= 256", [&] { LUT_8UC1(image, table.rowRange(0, 255), image); }},
                   {"lut.isContinuous()", [&] { LUT_8UC1(image, as_view(table), image); }}});
}

// A 3x3 window centred on a black pixel holds four 255s: the mean of squares is 28900 and the mean
// 113.3, rounded to 113 before squaring. Around a white pixel there are five, with 36125 and
// 141.7, rounded to 142. Without rounding both variances would be equal.
TEST(LocalStatistics, VarianceComesFromRoundedMeans) {
  const cv::Mat board = modelled({7, 7}, 1, [](int y, int x) { return (x + y) % 2 * 255; });
  cv::Mat1w variance(7, 7);
  get_variance_map(cv::Mat1b(board), 3, variance);
  EXPECT_EQ(variance(3, 3), 28900 - 113 * 113);
  EXPECT_EQ(variance(3, 4), 36125 - 142 * 142);
}

TEST(LocalStatistics, SelfGuidedFilterMatchesOpenCv) {
  const cv::Mat src = noise({60, 40}, CV_8U);
  cv::Mat filtered, expected;
  self_guided_filter(src, filtered, 2, 900);
  cv::ximgproc::guidedFilter(src, src, expected, 2, 900, CV_32F);
  // The filter averages twice over a radius of 2, so the border handling reaches 4 pixels inwards.
  const cv::Rect inner(4, 4, 52, 32);  // the two mirror their borders differently
  EXPECT_TRUE(matches(filtered(inner), expected(inner), 0.05));
}

// Fitted on a quarter copy, the filter smooths a fine grain away but keeps a step between two
// surfaces as sharp as the full-size image has it.
TEST(LocalStatistics, SelfGuidedFilterFittedSmallKeepsEdgesSharp) {
  // The grain alternates by 10 up and down in 2x2 blocks, so each 4x4 block averages out in the
  // quarter copy. Its spread of 10 has to fall below 2.
  const cv::Mat1b src = modelled({256, 64}, 1, [](int y, int x) {
    return (x < 128 ? 60 : 200) + ((x / 2 + y / 2) % 2 ? 10 : -10);
  });
  cv::Mat1f filtered;
  self_guided_filter(src, filtered, 4, 400, {64, 16});
  cv::Scalar mean, spread;
  // Both areas keep well away from the step at column 128 and from the image's borders.
  for (const cv::Rect side : {cv::Rect(16, 8, 64, 48), cv::Rect(176, 8, 64, 48)}) {
    cv::meanStdDev(filtered(side), mean, spread);
    EXPECT_LT(spread[0], 2) << side.x;
  }
  // Most of the step of 140 levels stays between two neighbouring pixels.
  EXPECT_GT(filtered(32, 128) - filtered(32, 127), 0.6 * 140);
  cv::Mat1f out;
  // A fitting size wider than the image itself is refused.
  EXPECT_THROW(self_guided_filter(src, out, 4, 400, {512, 16}), cv::Exception);
}

// Repeating each pixel 4x4 lets the expected sharpness be worked out on the small image.
cv::Mat blown_up(const cv::Mat& small) {
  cv::Mat large;
  cv::resize(small, large, {}, 4, 4, cv::INTER_NEAREST);
  return large;
}

// Each absolute Laplacian is weighted by its pixel's brightness and the sum divided by the total
// brightness, over columns 1 to 16 only.
TEST(Sharpness, IsTheBrightnessWeightedLaplacian) {
  const cv::Mat small = noise({21, 9}, CV_8U);
  cv::Mat laplacian;
  cv::Laplacian(elements(small), laplacian, CV_64F, 1, 1, 0, cv::BORDER_REPLICATE);
  const cv::Mat weights = elements(small).colRange(1, 17), response = cv::abs(laplacian);
  EXPECT_FLOAT_EQ(get_sharpness(blown_up(small)),
                  response.colRange(1, 17).dot(weights) / cv::sum(weights)[0]);

  // Black makes the total weight zero, and a 3x3 image is too small to measure; both must give 0
  // instead of a division by zero.
  const cv::Mat1b black(64, 64, uchar{0}), tiny(3, 3, 9);
  for (auto measure : {get_sharpness, get_sharpness_laplacian}) {
    EXPECT_EQ(measure(black), 0);
    EXPECT_EQ(measure(tiny), 0);
  }
}

// Each white pixel of the checkerboard adds 1020 * 255, and some 20000 of them pass 4.29 billion,
// the limit of 32 bits. A wrapped sum could let the blurred frame win.
TEST(Sharpness, TheSharpestFrameWinsWhenItsSumExceeds32Bits) {
  const cv::Mat sharp = blown_up(cv::repeat(cv::Mat1b({2, 2}, {0, 255, 255, 0}), 100, 101));
  cv::Mat soft;
  cv::blur(sharp, soft, {9, 9});
  EXPECT_NEAR(get_sharpness(sharp), 1020, 3);
  EXPECT_NEAR(get_sharpness_laplacian(sharp), 32767 / 255.0, 0.01);
  // Of two equally sharp frames the earlier one is chosen.
  EXPECT_EQ(get_sharpest_index({soft, sharp, sharp}), 1);
}

}  // namespace
}  // namespace qohdr::test

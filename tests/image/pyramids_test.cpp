/*
 * Holds the pyramid functions to OpenCV's answers at five depths and five small sizes. Noise from
 * source() goes through both implementations, OpenCV's in doubles, and agrees() brings the exact
 * values to the tested depth before comparing. Two further tests cover the ownership of the levels
 * and the conditions that refuse bad arguments.
 */
#include "image/pyramids.h"

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include "tests/neon/images.h"
#include "tests/support/refusal.h"

namespace qohdr::test {
namespace {

const cv::Size kSizes[] = {kOddSize, {64, 10}, {1, 1}, {2, 5}, {5, 2}};
constexpr int kDepths[] = {CV_8U, CV_8S, CV_16S, CV_32S, CV_32F};

cv::Mat source(cv::Size size, int depth) {
  // The 5x5 filter's weights add up to 256, and 8e6 * 256 = 2.048e9 still fits a signed 32-bit
  // sum, whose limit is 2147483647; full-range values would overflow it.
  return depth == CV_32S ? noise(size, depth, 1, -8e6, 8e6) : full_range_noise(size, depth, 1);
}

// Whether the result is OpenCV's, which was taken in doubles; integer halves round up.
testing::AssertionResult agrees(const cv::Mat& actual, const cv::Mat1d& exact) {
  if (actual.depth() == CV_32F) return matches(actual, exact, 1e-3);
  // Halves of negative values go up as well: 2.5 gives 3 and -2.5 gives -2, where std::round would
  // give -3.
  const auto rounded = [&](int y, int x) { return std::floor(exact(y, x) + 0.5); };
  return matches(actual, modelled(exact.size(), 1, rounded));
}

TEST(Pyramids, ReductionMatchesOpenCv) {
  for (int depth : kDepths) {
    for (cv::Size size : kSizes) {
      const cv::Mat src = source(size, depth);
      for (int border : {cv::BORDER_DEFAULT, cv::BORDER_REPLICATE, cv::BORDER_WRAP}) {
        cv::Mat dst, expected;
        mytestpyrDown(as_view(src), dst, {}, border);
        cv::pyrDown(elements(src), expected, {}, border);
        EXPECT_TRUE(agrees(dst, expected)) << depth << size << border;
      }
    }
  }
  const cv::Mat src = source({64, 10}, CV_8U);
  // The default is 32x5. These sizes lie at the edge of OpenCV's rule that twice the result
  // differs from the source by at most 2: 62 and 66 against 64, 8 and 12 against 10.
  for (cv::Size dsize : {cv::Size(31, 4), cv::Size(33, 6)}) {
    cv::Mat dst, expected;
    mytestpyrDown(src, dst, dsize, cv::BORDER_DEFAULT);
    cv::pyrDown(elements(src), expected, dsize);
    EXPECT_TRUE(agrees(dst, expected)) << dsize;
  }
}

TEST(Pyramids, ExpansionMatchesOpenCv) {
  for (int depth : kDepths) {
    for (cv::Size size : kSizes) {
      const cv::Mat src = source(size, depth);
      cv::Mat1d twice;
      cv::pyrUp(elements(src), twice);
      // One row more repeats the last even row, one column more the last column.
      cv::vconcat(twice, twice.row(twice.rows - 2), twice);
      cv::hconcat(twice, twice.col(twice.cols - 1), twice);
      for (int extra : {-1, 0, 1}) {
        const cv::Size dsize = size * 2 + cv::Size(extra, extra);
        // Prefilled with noise, so that a pixel left unwritten shows as a mismatch.
        cv::Mat dst = source(dsize, depth);
        mypyrUp(as_view(src), dst, extra ? dsize : cv::Size());
        EXPECT_TRUE(agrees(dst, twice(cv::Rect({}, dsize)))) << depth << dsize;
      }
    }
  }
}

TEST(Pyramids, APyramidOwnsItsLevels) {
  const cv::Mat src = source({100, 75}, CV_16S);
  std::vector<cv::Mat> levels(9), expected;
  mybuildPyramid(src, levels, 3);
  cv::buildPyramid(src, expected, 3);
  ASSERT_EQ(levels.size(), 4u);
  // OpenCV's own level 0 shares the source's pixels.
  EXPECT_NE(levels[0].data, src.data);
  EXPECT_TRUE(matches(levels[3], expected[3]));
}

TEST(Pyramids, RefuseWhatTheyCannotDo) {
  const cv::Mat grey(8, 8, CV_8U);
  cv::Mat dst;
  expect_refusals({
      {"cn == 1", [&] { mypyrDown(cv::Mat(8, 8, CV_8UC2), dst); }},
      {"src.type() == 5 ||", [&] { mypyrDown(cv::Mat(8, 8, CV_16U), dst); }},
      {"!_src.empty()", [&] { mypyrDown({}, dst); }},
      {"std::abs(dsize.width - ssize.width*2)",
       [&] {
         // Twice 8 is 16, so 18 is two off; the expansion test goes one off at most.
         mypyrUp(grey, dst, {18, 16});
       }},
      {"borderType ==", [&] { mytestpyrUp(grey, dst, {}, cv::BORDER_REPLICATE); }},
  });
}

}  // namespace
}  // namespace qohdr::test

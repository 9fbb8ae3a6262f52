/*
 * Checks the GPU guided filter against OpenCV's on a colour image guided by itself, then its
 * NV12-like form, where full-size luma guides half-size chroma in place.
 */
#include "finish/guided_filter.h"

#include <opencv2/imgproc.hpp>
#include <opencv2/ximgproc/edge_filter.hpp>

#include "tests/support/gpu_fixture.h"

namespace qohdr::test {
namespace {

using GuidedFilter = GpuTest;

TEST_F(GuidedFilter, MatchesOpenCvAwayFromTheEdges) {
  cv::Mat src = noise({75, 50}, CV_8UC3, 1, 60, 120), filtered, expected;
  src({20, 15, 30, 20}) += cv::Scalar(110, 20, -50);
  ocl_guided_filter(src, filtered, {.r = 3, .eps = 400, .scale = 1});
  cv::ximgproc::guidedFilter(src, src, expected, 3, 400);
  // Two passes of radius 3 reach 6 pixels, so a margin of that width keeps border handling out of
  // the comparison.
  const cv::Rect inner(6, 6, 63, 38);
  EXPECT_TRUE(matches(filtered(inner), expected(inner), 1));
}

TEST_F(GuidedFilter, RemovesColourNoiseAndKeepsAColourEdge) {
  cv::Mat y(188, 252, CV_8UC1, 80), clean(94, 126, CV_8UC2, cv::Scalar(150, 110)), uv;
  y.colRange(126, 252) = 170;
  clean.colRange(63, 126) = cv::Scalar(100, 160);
  cv::add(clean, noise(clean.size(), CV_16SC2, 1, -8, 9), uv, cv::noArray(), CV_8U);
  const double before = cv::PSNR(uv, clean);
  ocl_guided_filter_yuv(y, uv, {.r = 4, .eps = 637.5f, .scale = 8});
  EXPECT_GT(cv::PSNR(uv, clean), before + 6);
  for (int column : {62, 63}) {
    // The colours differ by 50 in both channels, a distance of about 71, so only a ninth may leak
    // across.
    EXPECT_LT(cv::norm(cv::mean(uv.col(column)) - cv::mean(clean.col(column))), 8);
  }
  // The chroma must be exactly half as wide as the luma: 125 columns against 252 are refused.
  cv::Mat narrow = uv.colRange(0, 125);
  EXPECT_THROW(ocl_guided_filter_yuv(y, narrow, {4, 637.5f, 8}), cv::Exception);
}

}  // namespace
}  // namespace qohdr::test

/*
 * Checks contrast equalization of 8-bit luma, NV12 frames, wide-range floats and curves weighted
 * by detail. The inputs are mostly ramps that hold each level equally often, so the right result
 * is known from arithmetic or from OpenCV's equalizeHist(). Two limits bound how steep or flat the
 * mapping may get, and the tests move them from loose, where equalization is complete, to tight,
 * where the image comes back unchanged.
 */
#include "image/equalize.h"

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include "image/detail_curve.h"
#include "image/equalize_wide.h"
#include "neon/nv12.h"
#include "tests/support/gpu_fixture.h"
#include "tests/support/refusal.h"

namespace qohdr::test {
namespace {

// Each level from low to high - 1 in a stripe of its own.
cv::Mat ramp(int low, int high, int stripe_width = 4) {
  cv::Mat1b image(16, (high - low) * stripe_width);
  for (int x = 0; x < image.cols; ++x) image.col(x) = low + x / stripe_width;
  return image;
}

double range_of(const cv::Mat& image) {
  double low, high;
  cv::minMaxLoc(image, &low, &high);
  return high - low;
}

// The ramp spans 127 levels, so an upper limit of 1.2 allows a range of about 152. With both
// limits at 1 nothing may change, which is tried on a view with odd sides.
TEST(Equalize, LooseLimitsEqualizeFullyAndTightOnesBoundTheSlope) {
  const cv::Mat src = ramp(64, 192);
  cv::Mat dst, gain, expected;
  CLHE(src, dst, &gain, 256, 0);
  cv::equalizeHist(src, expected);
  EXPECT_TRUE(matches(dst, expected, 3));
  // One gain for each 2x2 block of luma, the resolution of NV12's chroma.
  EXPECT_EQ(gain.size(), src.size() / 2);
  CLHE(src, dst, nullptr, 1.2f, 0.5f);
  EXPECT_NEAR(range_of(dst), 1.2 * 127, 3);
  CLHE(src(cv::Rect(0, 0, 101, 15)), dst, nullptr, 1, 1);
  EXPECT_TRUE(matches(dst, src(cv::Rect(0, 0, 101, 15)), 1));
}

// Chroma is scaled about 128, here from offsets of 10 and -20. A gain of 0.5 leaves them alone,
// 1.5 makes them 14 and -28, and 3 is held to a doubling, 20 and -40.
TEST(Equalize, ChromaFollowsTheLumaGainUpToTwice) {
  const cv::Mat chroma(1, 3, CV_8UC2, cv::Scalar(138, 108));
  cv::Mat dst;
  CLHE_UV(chroma, cv::Mat1f({1, 3}, {0.5f, 1.5f, 3}), dst);
  EXPECT_TRUE(matches(dst.reshape(1), cv::Mat1b({1, 6}, {138, 108, 142, 100, 148, 88})));
}

// Both routes must stretch the luma alike and leave neutral chroma at 128, or grey would pick up a
// tint.
TEST(Equalize, AGreyFrameIsStretchedAndStaysGrey) {
  const cv::Mat y = ramp(64, 192), uv(y.size() / 2, CV_8UC2, cv::Scalar::all(128));
  cv::Mat by_value = allocate_nv12(y.size()), by_channels = allocate_nv12(y.size()), expected;
  float saturation_gain = 0;
  CLHE_NV12_HSV(join_nv12(y, uv), by_value, &saturation_gain, 256, 0);
  CLHE_NV12_BGR(join_nv12(y, uv), by_channels, 256, 0);
  cv::equalizeHist(y, expected);
  EXPECT_TRUE(matches(by_value, join_nv12(expected, uv), 3));
  EXPECT_TRUE(matches(by_channels, join_nv12(expected, uv), 3));
  EXPECT_NEAR(saturation_gain, 1.97, 0.02);
}

TEST(EqualizeWide, FitsAWideRangeIntoEightBits) {
  cv::Mat1f src(16, 16000), dst;
  for (int x = 0; x < src.cols; ++x) src.col(x) = -20 + x * 0.025f;  // up to 380
  src(0, 9000) = NAN;
  CLHE_wide(src, dst, 1.1f, 0.9f);
  EXPECT_EQ(dst(0, 9000), 0);
  // Values from -5 to 380 spread over 0 to 255 and anything lower becomes 0. Row 0 is left out of
  // the comparison because of its NaN, which has to come out as 0.
  const cv::Mat expected = cv::max((src + 5) * (255 / 385.0), 0);
  EXPECT_TRUE(matches(dst.rowRange(1, 16), expected.rowRange(1, 16), 1));
  // A constant image has no range to stretch and is refused.
  expect_refusals({{"pixel_end > pixel_start", [&] { CLHE_wide(cv::Mat1f(8, 8, 1), dst, 1, 1); }}});
}

TEST(DetailCurve, EqualizesTheLevelsThatHaveDetail) {
  const cv::Mat src = ramp(0, 256, 1);
  cv::Mat1f weight(src.size(), 3.0f), dst;  // at the threshold, so not counted
  equalize_detail_curve(src, weight, dst, 3, 2);
  EXPECT_TRUE(matches(dst, src));
  draw_detail_curve(src, weight, dst, 3);
  EXPECT_TRUE(matches(dst, src));

  // Weights count by magnitude, so -4 passes the threshold of 3. Level 100 then gets the upper
  // share of 2 and the other 255 levels 0.5 each, 129.5 in total, which is scaled to 255.
  weight.col(100) = -4;
  equalize_detail_curve(src, weight, dst, 3, 2);
  EXPECT_NEAR(dst(0, 100) - dst(0, 99), 255 * 2 / 129.5, 1e-3);
  EXPECT_NEAR(dst(0, 99), 100 * 255 * 0.5 / 129.5, 1e-3);
  EXPECT_NEAR(dst(0, 255), 255, 1e-3);
}

TEST(DetailCurve, TheDrawnCurveStaysNearTheIdentity) {
  const cv::Mat src = ramp(0, 256, 1);
  cv::Mat1f weight(src.size(), 0.0f), dst;
  weight.col(60) = 9;   // a step from 0 to 200
  weight.col(220) = 9;  // too bright to count
  draw_detail_curve(src, weight, dst, 3);
  // The bare step would put level 59 at 0 and level 100 at 200; the curve may leave the identity
  // by only 5 downwards and 20 upwards.
  EXPECT_FLOAT_EQ(dst(0, 59), 59 - 5);
  EXPECT_FLOAT_EQ(dst(0, 60), 60 + 20 * 0.6f);  // held to twice the level, then scaled
  EXPECT_FLOAT_EQ(dst(0, 100), 100 + 20);
  EXPECT_TRUE(matches(dst.colRange(200, 256), src.colRange(200, 256)));
}

}  // namespace
}  // namespace qohdr::test

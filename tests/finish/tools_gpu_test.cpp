/*
 * Runs sharpening, highlight suppression and local contrast on the GPU over small synthetic
 * pictures. Each test works out the expected picture on the CPU and compares the result with it,
 * allowing a small tolerance for half floats. Limits out of range must throw.
 */
#include "finish/highlights/suppress.h"
#include "finish/local_contrast.h"
#include "finish/sharpen.h"
#include "finish/tiled_equalize/w_clahe.h"
#include "tests/support/gpu_fixture.h"

namespace qohdr::test {
namespace {

using FinishingTools = GpuTest;

TEST_F(FinishingTools, SharpeningAddsWhatExceedsTheDeadZoneUpToTheLimit) {
  // A dot of 40 has a detail of 30; its neighbours have -5 and less.
  const struct {
    // What exceeds the dead zone is multiplied by the gain, then held to thresh on either side:
    // (30 - 10) * 2 = 40, but -20 * 2 = -40 stops at -25.
    int dot, dead_zone, thresh, gain, added;
  } cases[] = {{40, 10, 127, 2, 40},
               {-40, 10, 25, 2, -25},
               {40, 30, 127, 2, 0},
               {40, 14, 50, 4096, 50}};  // the last product is 65536
  for (const auto& c : cases) {
    cv::Mat1b picture(9, 21, 100);
    picture(4, 10) += c.dot;
    ClImage image(picture);
    ocl_sharpen(image, c.dead_zone, c.thresh, c.gain);
    picture(4, 10) += c.added;
    EXPECT_TRUE(matches(image, picture)) << c.added;
    EXPECT_THROW(ocl_sharpen(image, 0, 128, 1), cv::Exception);
  }
}

// The excess over the surrounding 150 shrinks by one ratio, (255 - 150) / (350 - 150) = 0.525, so
// 250 becomes 150 + 100 * 0.525 = 202.5.
TEST_F(FinishingTools, SuppressionBringsAHalfFloatHighlightDownToWhite) {
  cv::Mat1f levels(9, 9, 150);
  levels(4, 4) = 350;
  levels(4, 5) = 250;
  ClImage image = upload_as(levels, kHalf);
  over_exposure_suppress_cli(cv::Mat1f(9, 9, 1), {{{4, 4}, {4, 5}}}, image);
  levels(4, 4) = 255;
  levels(4, 5) = 202.5f;
  // Half floats step by 0.125 between 128 and 256.
  EXPECT_TRUE(matches(image, levels, 0.13));
}

TEST_F(FinishingTools, LocalContrastIsTheEqualizationWithinTheBoundsOfTheGain) {
  const cv::Size size(67, 45), half = size / 2;
  const cv::Mat luma = noise(size, CV_8U, 1, 20, 120);
  const HalfPlanes src{upload_as(luma, kHalf), upload_as(cv::Mat1f(half, 148), kHalf),
                       upload_as(cv::Mat1f(half, 118), kHalf)};
  HalfPlanes dst{poisoned(size, kHalf), poisoned(half, kHalf), poisoned(half, kHalf)};

  ASSERT_TRUE(ocl_clahe_detail_enhance(src, dst, {3, 2}, false, 0.8f, 1.3f));
  cv::Mat equalized;
  W_CLAHE(3, 2, false, 0.8f, 1.3f).apply(luma, equalized);
  const cv::Mat1f before = luma, lowest = before * 0.8, highest = before * 1.3;
  const cv::Mat expected =
      cv::min(cv::Mat(cv::max(cv::Mat(cv::Mat1f(equalized)), cv::Mat(lowest))), cv::Mat(highest));
  EXPECT_TRUE(matches(dst.y, expected, 0.3));

  // Equal bounds pin the gain at 1.5 whatever the equalization gives. Chroma's distance from 128
  // grows by 1.4: 20 becomes 28, -10 becomes -14.
  ASSERT_TRUE(ocl_clahe_detail_enhance(src, dst, {3, 2}, false, 1.5f, 1.5f));
  EXPECT_TRUE(matches(dst.u, cv::Mat1f(half, 156), 0.13));
  EXPECT_TRUE(matches(dst.v, cv::Mat1f(half, 114), 0.13));
  EXPECT_THROW(ocl_clahe_detail_enhance(src, dst, {3, 2}, false, 2, 1), cv::Exception);
  // The refused call must leave the previous call's luma in place.
  EXPECT_TRUE(matches(dst.y, before * 1.5, 0.13));
}

}  // namespace
}  // namespace qohdr::test

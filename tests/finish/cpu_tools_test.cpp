/*
 * Checks the finishing steps that run on the CPU: detail boost, dark level stretch, denoising and
 * saturation. Small synthetic planes go in, and the results are compared with values worked out by
 * hand or, for the denoiser, with the clean picture.
 */
#include <gtest/gtest.h>

#include "finish/cpu_denoise.h"
#include "finish/dark_level.h"
#include "finish/saturation.h"
#include "finish/sharpen.h"
#include "image/pyramids.h"
#include "neon/nv12.h"
#include "tests/support/gpu_fixture.h"

namespace qohdr::test {
namespace {

TEST(DetailBoost, AddsWhatExceedsTheDeadZoneUpToTheLimit) {
  // A dot of 40 has a detail of 30; its neighbours have -5 and less.
  const struct {
    // The detail is cut to the limit, less the dead zone, times the gain, and spread over 3 x 3
    // pixels: (30 - 12) * 2 / 9 = 4, and with a limit of 18, (18 - 12) * 3 / 9 = 2.
    int dot, dead_zone, limit, gain, added;
  } cases[] = {{40, 12, 100, 2, 4}, {-40, 12, 100, 2, -4}, {40, 12, 18, 3, 2}, {40, 30, 100, 9, 0}};
  for (const auto& c : cases) {
    cv::Mat1b src(9, 21, 100);
    src(4, 10) += c.dot;
    cv::Mat expected = src.clone(), dst;
    expected(cv::Rect(9, 3, 3, 3)) += c.added;
    detail_boost(src, dst, c.dead_zone, c.limit, c.gain);
    EXPECT_TRUE(matches(dst, expected)) << c.added;
  }
}

TEST(DarkLevel, StretchesFromAnEighthOfTheDarkestChannel) {
  const struct {
    // For grey 84 an eighth is about 10, and 74 * 255 / 245 gives 77. With v at 40 red falls to 0,
    // so nothing is subtracted.
    int luma, v, stretched;
  } cases[] = {{84, 128, 77}, {255, 128, 255}, {4, 128, 4}, {84, 40, 84}};
  for (const auto& [luma, v, stretched] : cases) {
    const cv::Mat2b chroma(2, 10, cv::Vec2b(128, v));
    cv::Mat frame = join_nv12(cv::Mat1b(4, 20, luma), chroma);
    dark_level_stretch(frame);
    EXPECT_TRUE(matches(frame, join_nv12(cv::Mat1b(4, 20, stretched), chroma))) << luma;
  }
}

TEST(CpuDenoise, RemovesCoarseNoiseAndKeepsAnEdge) {
  cv::Mat1f clean(64, 96, 60), blotches;
  clean.colRange(48, 96) = 190;
  mypyrUp(noise(clean.size() / 2, CV_32F, 1, -12, 12), blotches, {});
  const cv::Mat1b noisy = cv::Mat(clean + blotches);
  cv::Mat dst;
  denoise(noisy, dst, 15);
  EXPECT_LT(cv::norm(cv::Mat1f(dst), clean), 0.8 * cv::norm(blotches));
  denoise(noisy, dst, 0);
  // Strength 0 must give the input back, to within one level.
  EXPECT_TRUE(matches(dst, noisy, 1));
  EXPECT_THROW(denoise(noisy.colRange(0, 94), dst, 5), cv::Exception);
}

TEST(Saturation, GrowsAboutGreyByAtMostEightLevels) {
  const cv::Mat1b plane({158, 138, 128, 108, 0});
  cv::Mat uv, boosted, expected;
  cv::merge(std::vector{plane, plane}, uv);
  float gain = 2;
  boost_uv_saturation(uv, boosted, gain);
  // The first channel grows by 1.4 (138 becomes 128 + 14) and the second by 1.3 (128 + 13); 158
  // stops at 166 in both.
  cv::merge(std::vector{cv::Mat1b({166, 142, 128, 100, 0}), cv::Mat1b({166, 141, 128, 102, 0})},
            expected);
  EXPECT_TRUE(matches(boosted, expected));
  // The gain is passed by reference and comes back as the value used.
  EXPECT_EQ(gain, 1.4f);

  // A gain below 1 must not fade the colours.
  gain = 0.5f;
  boost_uv_saturation(uv, boosted, gain);
  EXPECT_TRUE(matches(boosted, uv));
  boost_chroma_plane_fixed(plane, boosted);
  EXPECT_TRUE(matches(boosted, cv::Mat1b({161, 139, 128, 106, 0})));
}

}  // namespace
}  // namespace qohdr::test

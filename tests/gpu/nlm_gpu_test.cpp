/*
 * Checks the non-local means filters against a direct CPU version, and checks that a half-size low
 * band and a full-size detail band merge back into the image they were split from. The filters
 * overwrite their image, so it is uploaded again before the next filter runs.
 */
#include "gpu/ops/nlm.h"

#include <cmath>

#include "gpu/ops/bands.h"
#include "tests/support/gpu_fixture.h"

namespace qohdr::test {
namespace {

using Nlm = GpuTest;

cv::Mat plain_nlm(const cv::Mat1f& src, int search, int patch, double sigma, double h, double eps) {
  // The border holds the outermost patch of the farthest candidate: search 2 and patch 1 need 3
  // pixels a side.
  const int reach = search + patch, side = 2 * patch + 1;
  cv::Mat1f padded, dst(src.size());
  cv::copyMakeBorder(src, padded, reach, reach, reach, reach, cv::BORDER_REFLECT_101);
  dst.forEach([&](float& result, const int* at) {
    const cv::Mat own = padded({at[1] + search, at[0] + search, side, side});
    double sum = 0, total = 0;
    // Here x and y are the top left corners of candidate patches in the padded image; adding patch
    // gives their centres.
    for (int y = at[0]; y <= at[0] + 2 * search; ++y) {
      for (int x = at[1]; x <= at[1] + 2 * search; ++x) {
        const double rms = cv::norm(own, padded({x, y, side, side})) / side;
        const double d = std::round(std::max(rms - eps, 0.0));
        // With sigma 3 a distance of 4 still weighs 1, as 16 is under 18, while 5 with h 20 weighs
        // exp(-7 / 400), about 0.98. The pixel's own patch has distance 0, so the total is at
        // least 1.
        const double weight =
            d > 30 ? 0 : std::exp(-std::max(d * d - 2 * sigma * sigma, 0.0) / (h * h));
        sum += weight * padded(y + patch, x + patch);
        total += weight;
      }
    }
    result = static_cast<float>(sum / total);
  });
  return dst;
}

TEST_F(Nlm, MatchesThePlainDefinition) {
  const cv::Mat src = noise({27, 13}, CV_8UC1, 1, 100, 160);
  for (int depth : {CV_8U, kHalf}) {
    // Half floats from 128 to 256 lie 0.125 apart, so 0.1 covers their rounding; bytes need half a
    // level.
    const double rounding = depth == CV_8U ? 0.55 : 0.1;
    ClImage image = upload_as(src, depth);
    ocl_NLM_5_3_on_site(image, 3, 20);
    EXPECT_TRUE(matches(image, plain_nlm(src, 2, 1, 3, 20, 0), rounding));
    image = upload_as(src, depth);
    ocl_newnlm_on_site(image, 3, 12, 6.1f);
    EXPECT_TRUE(matches(image, plain_nlm(src, 2, 1, 3, 12, 6.1), rounding));
  }
  ClImage image(src);
  ocl_NLM_7_5_on_site(image, 3, 20);
  EXPECT_TRUE(matches(image, plain_nlm(src, 3, 2, 3, 20, 0), 0.55));
  EXPECT_THROW(ocl_NLM_5_3_on_site(image, 1, 0), cv::Exception);
}

TEST_F(Nlm, MergingTheBandsUndoesSplittingThem) {
  const struct {
    int depth, band_depth;
    double low, high, tolerance;
  } cases[] = {{CV_8U, CV_8U, 80, 176, 0},
               {CV_8U, CV_8U, 0, 256, 2},
               {kHalf, CV_8U, 80, 176, 0},
               {CV_16S, CV_16S, -9000, 9000, 0}};
  for (const auto& test : cases) {
    // The odd 37 x 21 has a low band of only 18 x 10, yet its last column and row must come back
    // too.
    for (cv::Size size : {cv::Size(2, 2), {64, 48}, {66, 30}, {37, 21}}) {
      const cv::Mat src = noise(size, CV_16SC1, 1, test.low, test.high);
      ClImage low = poisoned(size / 2, test.band_depth), detail = poisoned(size, test.band_depth);
      ClImage merged = poisoned(size, test.band_depth);
      oclSplit2(upload_as(src, test.depth), low, detail);
      EXPECT_NEAR(cv::Mat1f(low.to_mat())(0), cv::mean(src({0, 0, 2, 2}))[0], 0.5);
      oclMerge2(low, detail, merged);
      EXPECT_TRUE(matches(merged, src, test.tolerance)) << test.depth << " up to " << test.high;
    }
  }
}

TEST_F(Nlm, AMaskedMergeKeepsTheOriginWhereTheMaskIsZero) {
  const cv::Size size(37, 21);
  const cv::Mat src = noise(size, CV_8UC1, 1, 80, 176), origin = noise(size, CV_8UC1, 2);
  cv::Mat1b mask(size, 0);
  mask.colRange(size.width / 2, size.width) = 255;
  cv::Mat expected = origin.clone();
  src.copyTo(expected, mask);

  ClImage low(size / 2, CV_8UC1), detail(size, CV_8UC1), merged = poisoned(size, CV_8UC1);
  oclSplit2(ClImage(src), low, detail);
  // The origin has to be in half floats even though the merged image is in bytes; an 8-bit origin
  // is refused below.
  oclMerge2_with_mask(low, detail, merged, upload_as(origin, kHalf), ClImage(mask));
  EXPECT_TRUE(matches(merged, expected));
  EXPECT_THROW(oclMerge2_with_mask(low, detail, merged, ClImage(origin), ClImage(mask)),
               cv::Exception);
}

}  // namespace
}  // namespace qohdr::test

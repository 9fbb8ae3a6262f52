/*
 * Checks the two steps that lower bright, strong colours against the same arithmetic done pixel by
 * pixel on the CPU. The first test averages weighted peaks over a coarse grid and compares them
 * with what ocl_colour_reach writes. The second works out a gain per chroma pixel from a coarse
 * map of lowerings, then checks that gain and its effect on luma and chroma. Both use Plane and
 * above(), but the second takes its map from noise, not from the first step's cells.
 */
#include "gpu/ops/colour_fit.h"

#include <opencv2/imgproc.hpp>

#include "image/smooth_ramp.h"
#include "tests/support/gpu_fixture.h"

namespace qohdr::test {
namespace {

using ColourFitSteps = GpuTest;

// How far the brightest channel of chroma u, v (about 0) passes the luma, in the kernels' formula.
float above(cv::Vec2b uv) {
  // Chroma is stored about 128, so {106, 250} is u = -22, v = 122, and the largest of the three
  // offsets is 1.403 * 122 = 171.
  const float u = uv[0] - 128.0f, v = uv[1] - 128.0f;
  return std::max({1.773f * u, -0.344f * u - 0.714f * v, 1.403f * v});
}

// Deep colours at levels round the knee, so that every cell holds pixels that near white, pixels
// that do not, greys and highlights; the brightest red in the last corner.
struct Plane {
  explicit Plane(cv::Size size)
      : luma(noise(size, CV_8UC1, 3, 150, 250)), uv(noise(size, CV_8UC2, 4, 60, 200)) {
    // Luma 214 lies just under the 215 where highlights start to be left out, so this pixel keeps
    // its full weight, and its peak of 214 + 171 = 385 is higher than the noise can reach.
    luma.at<uchar>(size.height - 1, size.width - 1) = 214;
    uv.at<cv::Vec2b>(size.height - 1, size.width - 1) = {106, 250};
  }
  cv::Mat luma, uv;
};

TEST_F(ColourFitSteps, TheReachIsTakenToTheGridAsAnAreaResizeTakesIt) {
  constexpr float kKnee = 232;
  // Whole and fractional cells, a grid whose last column of cells ends short of the plane's, and
  // both depths of luma.
  for (const auto& [size, scale, depth] : {std::tuple{cv::Size(61, 37), 1.0f, CV_8UC1},
                                           {cv::Size(64, 40), 2.0f, kHalf},
                                           {cv::Size(76, 46), 2.34375f, CV_8UC1},
                                           {cv::Size(203, 77), 5.859375f, kHalf}}) {
    const Plane plane(size);
    cv::Mat reach[5];
    for (cv::Mat& part : reach) part.create(size, CV_32F);
    float brightest = 0;
    for (int y = 0; y < size.height; ++y) {
      for (int x = 0; x < size.width; ++x) {
        const float level = plane.luma.at<uchar>(y, x), a = above(plane.uv.at<cv::Vec2b>(y, x));
        const float peak = level + a;
        // A product, so a pixel drops out as soon as one factor is zero: too little colour, luma
        // that is a highlight by itself, or a peak more than 8 below the knee.
        const float near = linear_ramp(12, 36, a) * (1 - linear_ramp(215, 235, level)) *
                           linear_ramp(kKnee - 8, kKnee, peak);
        reach[0].at<float>(y, x) = near;
        reach[1].at<float>(y, x) = near * peak;
        reach[2].at<float>(y, x) = near * peak * peak;
        reach[3].at<float>(y, x) = near * level;
        reach[4].at<float>(y, x) = level;
        if (near > 0) brightest = std::max(brightest, peak);
      }
    }
    cv::Mat expected[5];
    for (int k = 0; k < 5; ++k)
      cv::resize(reach[k], expected[k], cv::Size(), 1 / scale, 1 / scale, cv::INTER_AREA);
    ClImage cells = poisoned(expected[0].size(), CV_32FC4);
    ClImage levels = poisoned(expected[0].size(), CV_32FC2);
    ocl_colour_reach(upload_as(plane.luma, depth), upload_as(plane.uv, CV_8UC2), kKnee, scale,
                     cells, levels);
    cv::Mat found[4], lit[2];
    cv::split(cells.to_mat(), found);
    cv::split(levels.to_mat(), lit);
    const cv::Mat means[] = {found[0], found[1], found[2], lit[0], lit[1]};
    const char* what[] = {"nearing", "weighted", "squared", "lit", "luma"};
    const double tolerance[] = {1e-5, 1e-5 * 255, 1e-5 * 255 * 255, 1e-5 * 255, 1e-5 * 255};
    for (int k = 0; k < 5; ++k)
      EXPECT_TRUE(matches(means[k], expected[k], tolerance[k])) << what[k] << " at " << size;
    double most = 0;
    // The fourth channel is a maximum, not a mean, and must count pixels past the last cell too:
    // at 76 columns, 32 cells of 2.34375 span 75, yet the brightest pixel is in column 75, counted
    // from 0.
    cv::minMaxLoc(found[3], nullptr, &most);
    EXPECT_FLOAT_EQ(most, brightest) << size;
    ASSERT_GT(brightest, kKnee);
  }
}

TEST_F(ColourFitSteps, TheGainLowersColoursAndReachesEveryPixelOfLumaAndChroma) {
  constexpr float kKnee = 232;
  // Odd sides: the last chroma column and the luma's last odd row and column are written too.
  const cv::Size size(37, 23), luma_size(73, 45);
  const Plane plane(size);
  const cv::Mat lowering = noise({5, 4}, CV_32FC1, 5, 0, 0.5);
  cv::Mat stretched, expected_gain(size, CV_32F);
  cv::resize(lowering, stretched, size, 0, 0, cv::INTER_LINEAR);
  for (int y = 0; y < size.height; ++y)
    for (int x = 0; x < size.width; ++x) {
      const float a = above(plane.uv.at<cv::Vec2b>(y, x)), level = plane.luma.at<uchar>(y, x);
      const float kept = 1 - stretched.at<float>(y, x), peak = level + a, from = kKnee - 24;
      // For example, peak 300 with kept 0.6 gives max(180, 208 + 0.3 * 92) = 235.6. The outer min
      // matters below 208, where the second term would raise a colour: peak 200 gives 205.6 there,
      // so it stays at 200.
      const float fitted = std::min(peak, std::max(kept * peak, from + kept / 2 * (peak - from)));
      expected_gain.at<float>(y, x) = 1 - linear_ramp(12, 36, a) * (1 - fitted / peak);
    }
  const ClImage reduced = upload_as(plane.luma, CV_8UC1);
  ClImage gain = poisoned(size, kHalf);
  ocl_colour_fit_gain(reduced, upload_as(plane.uv, CV_8UC2), upload_as(lowering, CV_32FC1), kKnee,
                      gain);
  EXPECT_TRUE(matches(gain, expected_gain, 1e-3));
  double lowest = 1;
  cv::minMaxLoc(expected_gain, &lowest);
  ASSERT_LT(lowest, 0.8);

  cv::Mat expanded, centred, expected_uv;
  // pyrUp doubles 37 x 23 to 74 x 46, one column and one row more than the luma, hence the crop
  // before the product.
  cv::pyrUp(gain.to_mat(), expanded);
  plane.uv.convertTo(centred, CV_32FC2, 1, -128);
  cv::Mat gain2;
  cv::merge(std::vector{gain.to_mat(), gain.to_mat()}, gain2);
  expected_uv = centred.mul(gain2) + cv::Scalar(128, 128);
  const cv::Mat luma = noise(luma_size, CV_8UC1, 6);
  for (int depth : {CV_8UC1, kHalf}) {
    ClImage fused = upload_as(luma, depth), chroma = upload_as(plane.uv, CV_8UC2);
    ocl_apply_colour_fit(gain, fused, chroma);
    cv::Mat expected;
    luma.convertTo(expected, CV_32F);
    expected = expected.mul(expanded(cv::Rect({}, luma_size)));
    EXPECT_TRUE(matches(fused, expected, depth == kHalf ? 0.13 : 0.501)) << depth;
    EXPECT_TRUE(matches(chroma, expected_uv, 0.501)) << depth;
  }
}

}  // namespace
}  // namespace qohdr::test

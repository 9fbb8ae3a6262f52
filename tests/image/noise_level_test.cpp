#include "image/noise_level.h"

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>
#include <optional>
#include <vector>

namespace qohdr::test {
namespace {

const cv::Size kSize(640, 480);

cv::Mat with_noise(const cv::Mat& picture, double sigma, int seed = 1) {
  cv::Mat grain(picture.size(), CV_32F);
  cv::RNG(seed).fill(grain, cv::RNG::NORMAL, 0, sigma);
  cv::Mat noisy;
  cv::add(picture, grain, noisy, cv::noArray(), CV_8U);
  return noisy;
}

float estimate(const cv::Mat& level0) {
  cv::Mat level1;
  cv::pyrDown(level0, level1);
  return finest_noise_level(level0, level1);
}

// What the noise adds to the finest level, measured over a flat grey picture that has nothing else.
double finest_detail_of_noise(double sigma) {
  const cv::Mat noisy = with_noise(cv::Mat(kSize, CV_8UC1, cv::Scalar(100)), sigma, 2);
  cv::Mat level1, expanded, fine;
  cv::pyrDown(noisy, level1);
  cv::pyrUp(level1, expanded, noisy.size());
  cv::subtract(noisy, expanded, fine, cv::noArray(), CV_32F);
  return cv::norm(fine) / std::sqrt(fine.total());
}

// Vertical stripes of two columns at `low` and two at `low + 2 * amplitude`, in `area`.
void draw_stripes(cv::Mat& picture, cv::Rect area, int low, int amplitude) {
  for (int x = area.x; x < area.br().x; ++x) {
    picture(cv::Rect(x, area.y, 1, area.height)).setTo(x % 4 < 2 ? low : low + 2 * amplitude);
  }
}

TEST(NoiseLevel, IsTheNoiseOfTheFlatPartsWhateverTheTextureAndTheClippedAreas) {
  const cv::Rect most(0, 0, kSize.width * 4 / 5, kSize.height);
  for (const double sigma : {1.5, 3.0, 7.0}) {
    const double truth = finest_detail_of_noise(sigma);
    cv::Mat flat(kSize, CV_8UC1, cv::Scalar(100));
    cv::Mat textured = flat.clone();
    draw_stripes(textured, most, 97, 3);
    cv::Mat clipped = flat.clone();
    clipped(most).setTo(255);
    const struct {
      const char* name;
      cv::Mat picture;
    } cases[] = {{"flat", flat}, {"textured", textured}, {"clipped", clipped}};
    for (const auto& c : cases) {
      EXPECT_NEAR(estimate(with_noise(c.picture, sigma)) / truth, 1, 0.08)
          << c.name << " " << sigma;
    }
  }
}

// Above, a grey of 60 with much noise; below, one of 180 with little, beside stripes of 120 too
// small for a band of their own.
TEST(NoiseLevel, IsMeasuredForEachBandOfBrightnessThatHasTilesEnough) {
  const int half = 226;  // where a row of tiles ends
  cv::Mat picture(kSize, CV_8UC1);
  with_noise(cv::Mat(half, kSize.width, CV_8UC1, cv::Scalar(60)), 3, 3)
      .copyTo(picture.rowRange(0, half));
  cv::Mat below =
      with_noise(cv::Mat(kSize.height - half, kSize.width, CV_8UC1, cv::Scalar(180)), 1, 4);
  draw_stripes(below, cv::Rect(0, 0, 96, 96), 117, 3);
  below.copyTo(picture.rowRange(half, kSize.height));
  cv::Mat level1;
  cv::pyrDown(picture, level1);

  const std::vector<std::optional<float>> bands = finest_noise_by_brightness(picture, level1, 8);
  ASSERT_EQ(bands.size(), 8);
  for (int band = 0; band < 8; ++band) {
    SCOPED_TRACE(band);
    if (band == 1) {
      ASSERT_TRUE(bands[band]);
      EXPECT_NEAR(*bands[band] / finest_detail_of_noise(3), 1, 0.08);
    } else if (band == 5) {
      ASSERT_TRUE(bands[band]);
      EXPECT_NEAR(*bands[band] / finest_detail_of_noise(1), 1, 0.08);
    } else {
      EXPECT_FALSE(bands[band]);
    }
  }
}

TEST(NoiseLevel, IsNothingWithoutNoiseOrWithoutATile) {
  EXPECT_EQ(estimate(cv::Mat(kSize, CV_8UC1, cv::Scalar(100))), 0);
  EXPECT_EQ(estimate(with_noise(cv::Mat(35, 200, CV_8UC1, cv::Scalar(100)), 3)), 0);
  EXPECT_EQ(estimate(cv::Mat(kSize, CV_8UC1, cv::Scalar(255))), 0);
}

}  // namespace
}  // namespace qohdr::test

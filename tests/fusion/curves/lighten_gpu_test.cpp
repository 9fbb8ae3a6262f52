/*
 * Checks on the GPU that lightening and the blurred detail boost give the expected pixels when
 * source and target are one image.
 */
#include "fusion/curves/lighten.h"

#include "tests/support/gpu_fixture.h"

namespace qohdr {
namespace {

using Lighten = test::GpuTest;

TEST_F(Lighten, SaturatesBytesButNotHalfFloats) {
  const cv::Mat levels = (cv::Mat_<uchar>(1, 4) << 0, 64, 192, 255);
  ClImage bytes(levels);
  ClImage halves = test::upload_as(levels, kHalf);
  lighten(bytes, bytes, 2);
  lighten(halves, halves, 2);
  // Strength 2 adds 2 * level * (1 - level / 255): 64 gains 95.9, and 192 reaches 286.9, which
  // bytes clip.
  EXPECT_TRUE(test::matches(bytes, (cv::Mat_<uchar>(1, 4) << 0, 160, 255, 255)));
  EXPECT_TRUE(test::matches(halves, (cv::Mat_<float>(1, 4) << 0, 159.9, 286.9, 255), 0.25));
}

TEST_F(Lighten, BlurAddSpreadsTheMappedDetailEvenInPlace) {
  cv::Mat detail = cv::Mat::zeros(9, 17, CV_32F);
  detail.at<float>(4, 8) = 9;
  ClImage image = test::upload_as(detail, kHalf);
  piecewise_linear_blur_add(image, image);
  // The 9 spreads as 1 over its 3x3 neighbourhood.
  detail(cv::Rect(7, 3, 3, 3)) += 1;
  EXPECT_TRUE(test::matches(image, detail, 0.02));
}

}  // namespace
}  // namespace qohdr

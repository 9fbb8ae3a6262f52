/*
 * Holds the kernels to known answers on seeded noise: the absolute difference to OpenCV's own, the
 * mix to the columns where one source must come through unchanged.
 */
#include "deghost/pixel_kernels.h"

#include "tests/support/gpu_fixture.h"

namespace qohdr::test {
namespace {

TEST(PixelKernels, AbsoluteDifferenceOfWholeImagesAndOfViews) {
  const cv::Mat a = noise({23, 9}, CV_8UC3, 1);
  const cv::Mat b = noise({23, 9}, CV_8UC3, 2);
  for (const cv::Rect area : {cv::Rect(0, 0, 23, 9), cv::Rect(3, 1, 7, 5)}) {
    cv::Mat difference(area.size(), CV_8UC3);
    absdiff_8UC3_neon(a(area), b(area), difference);
    EXPECT_TRUE(matches(difference, cv::abs(a(area) - b(area))));
  }
}

TEST(PixelKernels, QuarterWeightMixesBothPlanes) {
  const cv::Mat first = noise({64, 48}, CV_8UC1, 1);
  const cv::Mat second = noise({64, 48}, CV_8UC1, 2);
  cv::Mat weight = cv::Mat::zeros(8, 16, CV_8UC1);
  weight.colRange(0, 8).setTo(128);
  // Shares first's buffer, so the mix has to give the output a new one or it would overwrite its
  // own input.
  cv::Mat mixed = first;
  mix_nv12_quarter_weight(first, second, weight, mixed);
  EXPECT_NE(mixed.data, first.data);
  // Weight column 8, where 128 turns to 0, lies at pixel column 32; the columns around it are not
  // compared.
  EXPECT_TRUE(matches(mixed.colRange(0, 24), first.colRange(0, 24)));
  EXPECT_TRUE(matches(mixed.colRange(40, 64), second.colRange(40, 64)));
  EXPECT_THROW(mix_nv12_quarter_weight(first, second, weight.rowRange(0, 7), mixed), cv::Exception);
}

}  // namespace
}  // namespace qohdr::test

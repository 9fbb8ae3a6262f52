#include "image/banded_blur.h"

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include "tests/neon/images.h"

namespace qohdr::test {
namespace {

// Bit for bit OpenCV's blur: across the bands' seams, at the image's edges, in a view whose
// neighbouring pixels OpenCV reads too, and with fewer rows than the kernel reaches.
TEST(BandedBlur, GivesOpenCvsBlurBitForBit) {
  struct Case {
    cv::Size size;
    int type;
    double sigma;
  };
  const Case cases[] = {
      {{1024, 768}, CV_32F, 16},   // the front blend's at 12 MP: eight bands
      {{83, 200}, CV_32F, 3},      // eight bands, each as tall as the kernel
      {{83, 200}, CV_32FC2, 2.5},  // two channels
      {{83, 20}, CV_32F, 16},      // one band, shorter than the kernel reaches
      {{1, 1}, CV_32F, 1},
  };
  for (const Case& c : cases) {
    const cv::Mat src = full_range_noise(c.size, c.type, 7);
    for (const cv::Mat& image : {src, as_view(src)}) {
      cv::Mat expected;
      cv::GaussianBlur(image, expected, {0, 0}, c.sigma);
      const cv::Mat blurred = gaussian_blur_in_bands(image, c.sigma);
      ASSERT_EQ(blurred.size(), expected.size());
      ASSERT_EQ(blurred.type(), expected.type());
      const cv::Mat differs = blurred != expected;
      EXPECT_EQ(cv::countNonZero(differs.reshape(1)), 0)
          << c.size << " sigma " << c.sigma << (image.isSubmatrix() ? " view" : "");
    }
  }
}

}  // namespace
}  // namespace qohdr::test

/*
 * Runs the GPU denoisers on a synthetic scene of two flat fields with repeatable noise. The first
 * test puts four filters through the same demands on noise and edge, working in place. The others
 * look at ocl_denoise alone: how many levels it takes for a given size, and how a mask confines
 * it.
 */
#include "finish/denoise.h"

#include <opencv2/imgproc.hpp>

#include "tests/support/gpu_fixture.h"

namespace qohdr::test {
namespace {

using Denoise = GpuTest;

// Two flat fields and a sharp edge between them.
cv::Mat clean_scene(cv::Size size) {
  // The column width / 2 is the last dark one, which the edge check below relies on.
  cv::Mat1b scene(size, 70);
  scene.colRange(size.width / 2 + 1, size.width) = 180;
  return scene;
}

// Like a camera's noise after demosaicing, it is a little coarser than the pixels.
cv::Mat with_noise(const cv::Mat& scene) {
  cv::Mat grain(scene.size(), CV_32FC1), noisy;
  // A fixed seed gives the same grain in each run. The blur that follows scales its deviation by
  // 0.375, from 14 to about 5.
  cv::RNG(1).fill(grain, cv::RNG::NORMAL, 0, 14);
  cv::GaussianBlur(grain, grain, {3, 3}, 0);
  cv::add(scene, grain, noisy, cv::noArray(), CV_8U);
  return noisy;
}

TEST_F(Denoise, RaisesPsnrAndKeepsAnEdge) {
  const std::pair<const char*, void (*)(ClImage&)> filters[] = {
      {"ocl_denoise", [](ClImage& image) { ocl_denoise(image, image, nullptr, 10); }},
      {"ocl_denoise_ll", [](ClImage& image) { ocl_denoise_ll(image, image, 10, 1); }},
      {"new_ocl_denoise", [](ClImage& image) { new_ocl_denoise(image, image, 10); }},
      {"single layer", [](ClImage& image) { denoise_sigle_layer_8u(image, 1, 20); }}};
  for (const auto& [name, filter] : filters) {
    for (cv::Size size : {cv::Size(96, 64), {98, 60}, {93, 61}}) {
      const cv::Mat clean = clean_scene(size), noisy = with_noise(clean);
      ClImage image(noisy);
      filter(image);
      const cv::Mat result = image.to_mat();
      EXPECT_GT(cv::PSNR(result, clean), cv::PSNR(noisy, clean) + 2) << name << size;
      const int edge = size.width / 2;
      // Both columns at the edge must keep their field's level; a filter that blurs across it
      // would pull them towards 125.
      EXPECT_NEAR(cv::mean(result.col(edge))[0], 70, 4) << name << size;
      EXPECT_NEAR(cv::mean(result.col(edge + 1))[0], 180, 4) << name << size;
    }
  }
}

TEST_F(Denoise, TakesAsManyLevelsAsBothSidesAllow) {
  // A level needs both sides to halve evenly. With a height of 24 = 8 * 3, a width of 40 halves
  // three times, 44 twice, and 42 and 46 once.
  for (const auto& [width, levels] : {std::pair(40, "3"), {44, "2"}, {42, "1"}, {46, "1"}}) {
    ClImage image(clean_scene({width, 24}));
    ::testing::internal::CaptureStdout();
    ocl_denoise(image, image, nullptr, 4);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "------- scale " + std::string(levels) + " -------");
  }
}

TEST_F(Denoise, LeavesWhatIsOutsideTheMask) {
  const cv::Mat noisy = with_noise(clean_scene({96, 64}));
  const ClImage src = upload_as(noisy, kHalf);
  // One mask pixel stands for 8 x 8 image pixels, so the border lies at row 32.
  cv::Mat1b upper_half(8, 12, uchar{0});
  upper_half.rowRange(0, 4) = 255;
  ClImage everywhere = poisoned(noisy.size(), CV_8U), masked = poisoned(noisy.size(), CV_8U);
  ocl_denoise(src, everywhere, nullptr, 10);
  ocl_denoise(src, masked, make_cli_copy(upper_half), 10);
  // Four rows on either side of the border are left out, where the mask may blend.
  EXPECT_TRUE(matches(masked.to_mat().rowRange(0, 28), everywhere.to_mat().rowRange(0, 28)));
  EXPECT_TRUE(matches(masked.to_mat().rowRange(36, 64), noisy.rowRange(36, 64)));
  // With a mask an 8-bit source is refused; without one it is taken, as in the test above.
  EXPECT_THROW(ocl_denoise(ClImage(noisy), masked, make_cli_copy(upper_half), 10), cv::Exception);
}

}  // namespace
}  // namespace qohdr::test

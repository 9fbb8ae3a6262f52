/*
 * Smooths grey noise by taking an image apart into two detail layers and a quarter-size remainder,
 * filtering on the way back up. The remainder is filtered first, so the half-size pass works on an
 * image rebuilt from cleaned data.
 */
#include "finish/cpu_denoise.h"

#include "image/mat_ops.h"
#include "image/pyramids.h"
#include "support/check.h"
#include "support/timer.h"

namespace qohdr {
namespace {

cv::Mat converted(const cv::Mat& image, int depth) {
  cv::Mat result;
  myconvertTo(image, result, depth, 1, 0);
  return result;
}

cv::Mat expanded(const cv::Mat& image) {
  cv::Mat result;
  mypyrUp(image, result, {});
  return result;
}

// Halves the image, and returns the detail that it loses.
cv::Mat split_off_detail(cv::Mat& image) {
  // A second header on the same pixels, which keeps them alive when `image` receives the half-size
  // result.
  const cv::Mat full = image;
  mypyrDown(full, image);
  return full - expanded(image);
}

cv::Mat filtered(const cv::Mat& level, float h) {
  constexpr int kWindow = 3;  // of both the patches and the search
  cv::Mat result;
  myfastNlMeansDenoising(converted(level, CV_8U), result, h, kWindow, kWindow);
  return converted(result, CV_32F);
}

}  // namespace

void denoise(const cv::Mat& src, cv::Mat& dst, int strength) {
  const MyTimer timer("denoise");
  // Two halvings must come out even, or the expanded image would not match its detail: 100 becomes
  // 50, then 25.
  QO_ASSERT(src.type() == CV_8UC1 && src.cols % 4 == 0 && src.rows % 4 == 0);
  cv::Mat image = converted(src, CV_32F);
  const cv::Mat fine_detail = split_off_detail(image);
  const cv::Mat coarse_detail = split_off_detail(image);

  const auto h = static_cast<float>(strength);
  image = expanded(filtered(image, h / 4)) + coarse_detail;
  image = expanded(filtered(image, h)) + fine_detail;
  image.convertTo(dst, CV_8U);
}

}  // namespace qohdr

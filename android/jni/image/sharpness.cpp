/*
 * Scores luma planes on a binned copy: the sum of each pixel's absolute Laplacian times its level,
 * divided by the sum of the levels. One version does this in integer loops, the other through
 * OpenCV, and the choice of the sharpest frame uses the latter.
 */
#include "image/sharpness.h"

#include <algorithm>
#include <opencv2/imgproc.hpp>

#include "neon/binning.h"
#include "support/check.h"
#include "support/log.h"

namespace qohdr {
namespace {

float per_brightness(double response, double brightness) {
  return brightness > 0 ? static_cast<float>(response) / static_cast<float>(brightness) : 0;
}

}  // namespace

float get_sharpness(const cv::Mat& y) {
  const cv::Mat small = binning_by4_8UC1_neon(y);
  // A width of 20 gives 16, so columns 1 to 16 count; below 10 columns none do, and both sums stay
  // zero.
  const int last_col = (small.cols - 2) / 8 * 8;  // whole vectors, from column 1
  int64_t response = 0, brightness = 0;
  for (int r = 0; r < small.rows; ++r) {
    // The first and last rows stand in for their missing neighbours.
    const uint8_t* above = small.ptr(std::max(r - 1, 0));
    const uint8_t* row = small.ptr(r);
    const uint8_t* below = small.ptr(std::min(r + 1, small.rows - 1));
    for (int x = 1; x <= last_col; ++x) {
      const int laplacian = 4 * row[x] - (above[x] + below[x] + row[x - 1] + row[x + 1]);
      response += std::abs(laplacian) * row[x];
      brightness += row[x];
    }
  }
  return per_brightness(response, brightness);
}

float get_sharpness_laplacian(const cv::Mat& y) {
  cv::Mat small, laplacian;
  binning_by4_8UC1_neon(y).convertTo(small, CV_16S);
  if (small.empty()) return 0;
  cv::Laplacian(small, laplacian, CV_16S);
  const cv::Mat magnitude = cv::abs(laplacian);
  // The product is taken in 16 bits and saturates: a magnitude of 400 at level 200 counts as
  // 32767, not 80000.
  return per_brightness(cv::sum(magnitude.mul(small))[0], cv::sum(small)[0]);
}

int get_sharpest_index(const std::vector<cv::Mat>& src) {
  QO_ASSERT(src.size() >= 1);
  if (src.size() == 1) return 0;
  std::vector<float> sharpness;
  for (int i = 0; i < std::ssize(src); ++i) {
    sharpness.push_back(get_sharpness_laplacian(src[i]));
    HDR_LOGW(kLogLevelDebug, "index = %d, sharpness = %f\n", i, sharpness[i]);
  }
  return static_cast<int>(std::ranges::max_element(sharpness) - sharpness.begin());
}

}  // namespace qohdr

/*
 * Computes window statistics with box means: a variance map in integers, and a self-guided filter
 * in floats that fits a line a * I + b in each window. light_of_surfaces runs that filter with the
 * fit on a reduced copy and brings the result back to 8 bits.
 */
#include "image/local_statistics.h"

#include <opencv2/imgproc.hpp>

#include "image/frame_scale.h"
#include "neon/arithmetic.h"
#include "support/check.h"
#include "support/timer.h"

namespace qohdr {
namespace {

cv::Mat box_mean(const cv::Mat& src, int win) {
  cv::Mat mean;
  cv::blur(src, mean, {win, win});
  return mean;
}

cv::Mat squared(const cv::Mat& src) {
  // 16 bits hold the largest square, 255 * 255 = 65025.
  cv::Mat squares(src.size(), CV_16UC1);
  square_8U_to_16U_neon(src, squares);
  return squares;
}

}  // namespace

void get_variance_map(const cv::Mat& src, int win, cv::Mat& variance) {
  const MyTimer timer("get_variance_map");
  QO_ASSERT(src.type() == CV_8UC1);
  QO_ASSERT(variance.type() == CV_16UC1);
  QO_ASSERT(variance.size() == src.size());
  // The mean of the squares less the square of the mean: half 10 and half 20 give 250 - 225 = 25.
  // The unsigned subtraction saturates, so a difference that rounding makes negative becomes 0.
  cv::subtract(box_mean(squared(src), win), squared(box_mean(src, win)), variance);
}

void self_guided_filter(const cv::Mat& I, cv::Mat& q, int r, double eps) {
  self_guided_filter(I, q, r, eps, I.size());
}

void self_guided_filter(const cv::Mat& I, cv::Mat& q, int r, double eps, cv::Size fitted_at) {
  QO_ASSERT(r >= 0);
  QO_ASSERT(!fitted_at.empty() && fitted_at.width <= I.cols && fitted_at.height <= I.rows);
  const int win = 2 * r + 1;
  cv::Mat guide, fitted;
  I.convertTo(guide, I.depth() == CV_64F ? CV_64F : CV_32F);
  if (fitted_at == I.size()) {
    fitted = guide;
  } else {
    cv::resize(guide, fitted, fitted_at, 0, 0, cv::INTER_AREA);
  }
  const cv::Mat mean = box_mean(fitted, win);
  const cv::Mat variance = box_mean(fitted.mul(fitted), win) - mean.mul(mean);
  // The slope goes from 0 in a flat window towards 1 at strong edges. With an eps of 400, a
  // variance of 400 gives 0.5 and one of 3600 gives 0.9.
  const cv::Mat a = variance / (variance + cv::Scalar::all(eps));
  const cv::Mat b = mean - a.mul(mean);
  // A pixel lies in many windows, each with its own line, so it takes the mean of their
  // coefficients.
  cv::Mat mean_a = box_mean(a, win), mean_b = box_mean(b, win);
  if (fitted_at != I.size()) {
    // Only the smooth coefficients are enlarged; the full-size guide below supplies the detail.
    cv::resize(mean_a, mean_a, I.size(), 0, 0, cv::INTER_LINEAR);
    cv::resize(mean_b, mean_b, I.size(), 0, 0, cv::INTER_LINEAR);
  }
  q = mean_a.mul(guide) + mean_b;
}

cv::Mat light_of_surfaces(const cv::Mat& levels) {
  constexpr int kRadius = 4;                // pixels of a quarter of a 2048 x 1536 frame
  constexpr double kTextureVariance = 400;  // squared levels: texture up to about 20 levels
  QO_ASSERT(levels.type() == CV_8UC1);
  // A 4096 x 3072 frame is fitted at 512 x 384. A side under 4 pixels would give an empty size,
  // which the filter refuses.
  const cv::Size quarter = FrameScale(levels.size()).shrunk(levels.size()) / 4;
  cv::Mat smooth, light;
  self_guided_filter(levels, smooth, kRadius, kTextureVariance, quarter);
  smooth.convertTo(light, CV_8U);
  return light;
}

}  // namespace qohdr

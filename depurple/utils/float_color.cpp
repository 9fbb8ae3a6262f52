/*
 * Converts three-channel float images between RGB and YUV, pixel by pixel, into a new matrix. Both
 * directions share map_pixels, which checks the format and walks the rows, and supply just their
 * weights. Nothing is offset or clamped, so u and v are signed values around zero.
 */
#include "depurple/utils/float_color.h"

#include <algorithm>
#include <cmath>

#include "support/check.h"

namespace QoDeBlur {
namespace {

// Rule takes a pixel's three channels and returns a cv::Vec3d, which is rounded once.
template <typename Rule>
cv::Mat map_pixels(const cv::Mat& src, Rule rule) {
  QO_ASSERT(src.empty() || (src.dims == 2 && src.type() == CV_32FC3));
  cv::Mat dst(src.rows, src.cols, src.type());
  for (int y = 0; y < src.rows; ++y) {
    const auto* row = src.ptr<cv::Vec3f>(y);
    std::transform(row, row + src.cols, dst.ptr<cv::Vec3f>(y),
                   [&](const cv::Vec3f& pixel) { return rule(pixel[0], pixel[1], pixel[2]); });
  }
  return dst;
}

}  // namespace

cv::Mat rgb_to_yuv_f32(const cv::Mat& rgb) {
  return map_pixels(rgb, [](double r, double g, double b) {
    const auto mix = [&](double of_r, double of_g, double of_b) {
      return std::fma(b, of_b, std::fma(g, of_g, r * of_r));
    };
    // The u weights and the v weights each sum to 0, so a grey pixel of 0.5 gives y 0.5 and u and
    // v of about 0.
    return cv::Vec3d(mix(0.299, 0.587, 0.114), mix(-0.14714119, -0.28886916, 0.43601035),
                     mix(0.61497538, -0.51496512, -0.10001026));
  });
}

cv::Mat yuv_to_rgb_f32(const cv::Mat& yuv) {
  return map_pixels(yuv, [](double y, double u, double v) {
    return cv::Vec3d(std::fma(v, 1.13988303, y),
                     std::fma(v, -0.58062185, std::fma(u, -0.394642334, y)),
                     std::fma(u, 2.03206185, y));
  });
}

}  // namespace QoDeBlur

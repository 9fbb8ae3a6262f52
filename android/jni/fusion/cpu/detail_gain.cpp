/*
 * Reshapes a detail level with gains that change at knees set in grey levels. The detail_
 * functions compute their curve in floats through curved() and convert back to 16 bits at the end,
 * while limited_gain_16S() stays in integers and saturates by itself.
 */
#include "fusion/cpu/detail_gain.h"

#include <algorithm>
#include <cmath>
#include <opencv2/imgproc.hpp>

#include "fusion/cpu/mat_pyramid.h"
#include "neon/arithmetic.h"
#include "neon/convert.h"
#include "neon/rows.h"
#include "platform/arm_arithmetic.h"
#include "support/check.h"

namespace qohdr {
namespace {

constexpr float kKnee = 10 * kLevelStep;

// curve(img) as floats, held within the 16-bit range because the way back would wrap.
template <typename Curve>
cv::Mat curved(const cv::Mat& img, Curve curve) {
  // The result is a new matrix and `img` stays as it was, which detail_blur_add_16S() relies on
  // for its sum.
  cv::Mat values(img.size(), CV_32FC1);
  convert_16S_to_32F(img, values, 1, 0);
  neon::map_elements<float, float>(
      values, [curve](float v) { return std::clamp<float>(curve(v), INT16_MIN, INT16_MAX); },
      values);
  return values;
}

template <typename Curve>
void apply_curve(cv::Mat& img, Curve curve) {
  convert_32F_to_16S(curved(img, curve), img, 1, 0);
}

}  // namespace

void limited_gain_16S(cv::Mat& img, float gain, float limit) {
  constexpr int kWholeRange = UINT16_MAX;
  QO_ASSERT(img.empty() || img.type() == CV_16SC1);
  // Adding a half and cutting off rounds to the nearest eighth: 1.3 gives 10.9, so 10, a gain of
  // 1.25.
  const int eighths = platform::arm_cast<int16_t>(gain * 8 + 0.5f);
  // A change of 65535 already spans all 16-bit values, so a larger one would make no difference,
  // and the sums below stay within an int.
  const int most_change = std::clamp(platform::arm_cast<int>((gain - 1) * limit * kLevelStep),
                                     -kWholeRange, kWholeRange);
  const auto limited_gain = [=](int x) {
    // The 4 is half of the divisor, so the shift rounds to nearest: 12 eighths of 3 is 4.5 and
    // gives 5.
    const int scaled = (eighths * x + 4) >> 3;
    return neon::saturate<int16_t>(std::max(std::min(scaled, x + most_change), x - most_change));
  };
  neon::map_elements<int16_t, int16_t>(img, limited_gain, img);
}

void detail_blur_add_16S(cv::Mat& img) {
  // The factor takes the whole value, not just the part beyond the knee: 12 grey levels become 6,
  // and -12 become -18.
  cv::Mat values = curved(img, [](float v) {
    if (v > kKnee) return v * 0.5f;
    return v < -kKnee ? v * 1.5f : v;
  });
  cv::blur(values, values, {3, 3});
  cv::Mat smoothed(img.size(), CV_16SC1);
  convert_32F_to_16S(values, smoothed, 1, 0);
  myadd_16S(img, smoothed, img);
}

void detail_knee_gain_16S(cv::Mat& img) {
  constexpr float kFineGain = 1.65f;
  constexpr double kGain = 1.15;
  constexpr double kOffset = 478.4;  // joins the segments at the knee
  apply_curve(img, [](float v) {
    // The inner slope is 1.65 * 1.15 = 1.8975. At a knee of 640 the slopes differ by 640 * 0.7475
    // = 478.4, so a new knee or gain needs a new offset.
    return static_cast<float>(std::abs(v) <= kKnee ? v * kFineGain * kGain
                                                   : v * kGain + std::copysign(kOffset, v));
  });
}

void detail_negative_knee_gain_16S(cv::Mat& img) {
  constexpr float kDarkKnee = -15 * kLevelStep;
  // Subtracting the knee joins the two lines: at -15 grey levels both give -22.5, and -20 gives
  // -35.
  apply_curve(img, [](float v) { return v >= kDarkKnee ? v * 1.5f : v * 2.5f - kDarkKnee; });
}

void detail_strong_gain_16S(cv::Mat& img) {
  constexpr float kNoise = kKnee / 3;
  apply_curve(img, [](float v) { return std::abs(v) > kNoise ? v * 1.9f : v; });
}

}  // namespace qohdr

/*
 * Measures how far the fused luma's highlights lie from one exposure's, and derives from that the
 * shifted exposure and the tone tables for correcting a halo. The constructor first makes the
 * 8-bit fused luma and its thumbnail, which later measurements compare with the exposure's under a
 * common mask. A new measurement replaces the two means, so shifts and bells made afterwards
 * follow it, while the histogram curves depend on the thumbnails alone.
 */
#include "fusion/dehalo/halo.h"

#include <algorithm>
#include <cmath>

#include "fusion/curves/tone_lut.h"
#include "fusion/statistics/regions.h"
#include "fusion/statistics/thumbnails.h"
#include "gpu/ops/arithmetic.h"
#include "gpu/ops/convert.h"
#include "image/brightness_curve.h"
#include "support/check.h"
#include "support/log.h"

namespace qohdr {
namespace {

// Matched histograms leap across the levels that few pixels have, and a correction that leaps draws
// a contour through a smooth sky. The mean is over a window that narrows towards both ends.
CurveTable smoothed(const cv::Mat& curve) {
  constexpr int kRadius = 24;
  return tabulate([&](int level) {
    // Level 10 is averaged over 0 to 20 and level 128 over 104 to 152; levels 0 and 255 keep their
    // own values, and no window leaves the table.
    const int radius = std::min({kRadius, level, 255 - level});
    return cv::mean(curve.colRange(level - radius, level + radius + 1))[0];
  });
}

cv::Mat curve_between(const cv::Mat& from, const cv::Mat& to) {
  cv::Mat curve;
  get_curve(to, from, curve, true);
  return curve;
}

}  // namespace

Halo::Halo(const ClImage& fused, const cv::Mat& exposure_small, const cv::Mat& locator,
           double share)
    : fused8(fused.dims(), CV_8UC1), exposure_small(exposure_small) {
  QO_ASSERT(exposure_small.type() == CV_8UC1 && locator.size() == exposure_small.size());
  ocl_convert_16f_to_8u(fused, fused8);
  fused_small = download_resampled(fused8, exposure_small.size());
  pos99 = top_level(locator, share);
  measure_in(locator >= pos99);
}

void Halo::measure_in(const cv::Mat& region) {
  u1_b = region_mean(exposure_small, region);
  u2_b = region_mean(fused_small, region);
}

cv::Mat Halo::dominant_region(const ClImage& weight) const {
  constexpr double kDominantWeight = 0.97;
  return resampled(weight.to_mat(), exposure_small.size()) > kDominantWeight;
}

// Both means are checked before either is stored, so a failure leaves the old pair whole. A mean
// of exactly 255, from a region clipped throughout, is refused.
bool Halo::refine(const ClImage& weight) {
  const auto is_plausible = [](float mean) { return mean > 50 && mean < 255; };
  const cv::Mat region = dominant_region(weight);
  const float u1 = region_mean(exposure_small, region);
  const float u2 = region_mean(fused_small, region);
  if (!is_plausible(u1) || !is_plausible(u2)) return false;
  u1_b = u1;
  u2_b = u2;
  HDR_LOGD("---front_dehalo updated: u1_b  %f , u2_b  %f , diff %f , pos99 %d ---", u1_b, u2_b,
           diff(), pos99);
  return true;
}

// Cuts toward zero and drops the sign: -12.7 gives 12, and aligned() takes the direction from
// diff().
int Halo::distance() const { return static_cast<int>(std::abs(diff())); }

ClImage Halo::aligned(const ClImage& exposure, bool shift) const {
  if (!shift) return exposure.clone();
  HDR_LOG_HERE();
  ClImage shifted(exposure.dims(), exposure.type);
  (diff() > 0 ? ocl_8U_add : ocl_8U_minus)(shifted, exposure, distance());
  return shifted;
}

ClImage Halo::highlight_lut() const { return make_lut(bell_curve(u2_b, kSpreadOfSigma36)); }

ClImage Halo::curve_to_exposure() const {
  return make_8u_lut(smoothed(curve_between(fused_small, exposure_small)));
}

ClImage Halo::curve_to_fused() const { return ClImage(curve_between(exposure_small, fused_small)); }

}  // namespace qohdr

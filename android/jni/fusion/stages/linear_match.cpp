/*
 * Measures the fused luma against the reference in a bright and a dark region and derives a line,
 * gain and offset, that brings the two together. solve_match() gets the offset from the dark
 * region first, because the gain is then computed on the bright mean with that offset already
 * removed. The match_ functions differ in their regions and limits, and the apply methods run the
 * result on the image.
 */
#include "fusion/stages/linear_match.h"

#include <algorithm>
#include <cmath>

#include "fusion/statistics/held_colour.h"
#include "fusion/statistics/thumbnails.h"
#include "gpu/ops/arithmetic.h"
#include "gpu/ops/convert.h"
#include "support/log.h"
#include "support/text.h"

namespace qohdr {

void LinearMatch::record(exif_needed_info& debug_info) const {
  debug_info.linear_mul = linear_mul;
  debug_info.linear_minus = linear_minus;
}

std::string LinearMatch::text(int bright_level) const {
  return format_text("%f %f %f %f %f %f %f %d %d", bright.ev0, bright.fused, dark.ev0, dark.fused,
                     linear_mul, linear_minus, raw_minus, bright_level, pos_5);
}

void LinearMatch::apply(ClImage& fused, float max_mul) const {
  if (linear_mul == 0 && linear_minus == 0) return;
  ocl_add(fused, fused, fused, capped_mul(max_mul), -linear_minus);
}

void LinearMatch::apply_rolling_off(ClImage& fused, float max_mul) const {
  if (linear_mul == 0 && linear_minus == 0) return;
  ocl_gain_with_shoulder(fused, fused, 1 + capped_mul(max_mul), linear_minus, kRollOffKnee, 255,
                         toe);
}

// The per-level counterpart of apply_rolling_off(), with the same gain, knee and toe;
// hold_colour_below_white() uses it to predict the result, so the two must change together.
float LinearMatch::rolled_off(float level, float max_mul) const {
  return gain_with_shoulder(level, 1 + capped_mul(max_mul), linear_minus, kRollOffKnee, 255, toe);
}

cv::Mat fused_thumbnail(const ClImage& fused, cv::Size size) {
  return download_resampled(ocl_converted(fused, CV_8U), size);
}

// A reference mean of 120 and a fused mean of 110 with 10 taken off give 120 / 100 - 1 = 0.2. Only
// a remainder of exactly 0 yields `undefined`.
float gain_to_match(const RegionMeans& region, float minus, float undefined) {
  const float lowered = region.fused - minus;
  return lowered == 0 ? undefined : region.ev0 / lowered - 1;
}

float largest_minus(const RegionMeans& bright, const MatchLimits& limits) {
  return std::min(limits.max_minus, bright.fused - 1);
}

LinearMatch solve_match(const RegionMeans& bright, const RegionMeans& dark,
                        const MatchLimits& limits) {
  LinearMatch match{.bright = bright, .dark = dark};
  match.raw_minus = (dark.fused - dark.ev0) * limits.haze_factor;
  // The upper limit is applied last and wins over min_minus. It leaves at least one level of the
  // bright fused mean, so the division for the gain below stays defined. Shadows of 20 against 15
  // ask for 5 * 1.2 = 6.
  match.linear_minus =
      std::min(std::max(match.raw_minus, limits.min_minus), largest_minus(bright, limits));
  match.linear_mul = std::max(gain_to_match(bright, match.linear_minus), limits.min_mul);
  return match;
}

// `mask` is computed from `below`, so `below` must stay declared first in the struct. Pixels
// exactly at that level stay outside the region.
DarkRegion::DarkRegion(const cv::Mat& shadow_frame)
    : below(bottom_level(shadow_frame, kDarkRegionShare)), mask(shadow_frame < below) {}

LinearMatch match_regions(const cv::Mat& reference, const cv::Mat& fused8,
                          const cv::Mat& bright_region, const DarkRegion& dark,
                          const MatchLimits& limits) {
  LinearMatch match = solve_match(region_means(reference, fused8, bright_region),
                                  region_means(reference, fused8, dark.mask), limits);
  match.pos_5 = dark.below;
  return match;
}

LinearMatch match_regions(const cv::Mat& reference, const cv::Mat& fused8,
                          const cv::Mat& bright_region, const cv::Mat& shadow_frame,
                          const MatchLimits& limits) {
  return match_regions(reference, fused8, bright_region, DarkRegion(shadow_frame), limits);
}

LinearMatch match_mid_tones(const cv::Mat& reference, const cv::Mat& fused8,
                            const cv::Mat& mid_tones, float min_minus) {
  LinearMatch match = match_regions(reference, fused8, mid_tones, reference,
                                    {.min_minus = min_minus, .max_minus = 30});
  // Raises the offset at least to the mid-tones' excess, even past the 30 allowed above. With
  // means of 140 fused and 100 in the reference it becomes at least 40, and at 40 the gain is 100
  // / 100 - 1 = 0. The gain has to be solved again because the offset may have moved.
  match.linear_minus = std::max(match.bright.fused - match.bright.ev0, match.linear_minus);
  match.linear_mul = std::max(gain_to_match(match.bright, match.linear_minus), 0.0f);
  return match;
}

void hold_colour_below_white(const HeldColourFrames& colours, const cv::Mat& mid_tones,
                             const cv::Mat& fused8, float max_mul, LinearMatch& match) {
  // `lift` is the brightening part of the offset, zero or negative; an offset that darkens counts
  // as 0 and is left as it is.
  const float mul = match.capped_mul(max_mul), lift = std::min(match.linear_minus, 0.0f);
  if (mul <= 0 && lift >= 0) return;
  const auto keeping = [&](float share) {
    LinearMatch cut = match;
    cut.linear_mul = share * mul;
    // With a gain of 0.2, an offset of -8 and a share of 0.25, the gain becomes 0.05 and the
    // offset -8 + 0.75 * 8 = -2. At share 0 a brightening offset ends at 0 and never turns
    // positive.
    cut.linear_minus = match.linear_minus - (1 - share) * lift;
    return cut;
  };
  const float kept = lift_kept_for_held_colour(
      colours, mid_tones, fused8,
      [&](float level, float share) { return keeping(share).rolled_off(level, max_mul); });
  // A full share leaves the match untouched, including a gain above max_mul; a cut one stores the
  // capped gain times the share.
  if (kept < 1) match = keeping(kept);
}

LinearMatch match_after_discard(ClImage& fused, const cv::Mat& reference,
                                const cv::Mat& shadow_frame, const cv::Mat& dark_mask) {
  constexpr int kNearlyClipped = 245;  // levels
  constexpr int kUntrusted = 2;
  constexpr float kMaxMul = 0.25f;
  if (dark_mask.empty()) return {};
  const cv::Mat highlights =
      (reference > kNearlyClipped) & (resampled(dark_mask, reference.size()) < kUntrusted);
  const LinearMatch match = match_regions(reference, fused_thumbnail(fused, reference.size()),
                                          highlights, shadow_frame, {.max_minus = 10});

  // The larger these highlights, the more of the gain is applied.
  const float ratio = 0.8 + 10.0 * cv::countNonZero(highlights) / dark_mask.total();
  HDR_PRINT("TTTD %f %f %f %f %f %f %d %f\n", match.bright.ev0, match.bright.fused, match.dark.ev0,
            match.dark.fused, match.linear_mul, match.linear_minus, match.pos_5, ratio);
  if (match.linear_minus > 0 || match.linear_mul > 0) {
    // apply() takes the smaller of linear_mul and this bound, so a ratio below 1 weakens the gain
    // (0.2 at 0.9 gives 0.18) while one above 1 cannot strengthen it. The returned match still
    // holds the unscaled gain.
    match.apply(fused, std::min(match.linear_mul * ratio, kMaxMul));
  }
  return match;
}

}  // namespace qohdr

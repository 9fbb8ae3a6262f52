#include <algorithm>
#include <cmath>
#include <opencv2/imgproc.hpp>
#include <optional>

#include "fusion/flash/pipeline.h"
#include "fusion/stages/linear_match.h"
#include "support/log.h"

namespace qohdr::flash {
namespace {

MatchLimits match_limits(const HdrImplementArgs& hdrargs) {
  if (hdrargs.isSeTrigger) return {.max_minus = 30};
  // The brighter the bright frame, the more haze it leaves in the shadows.
  const int step = hdrargs.ev_pos_value;
  return {.haze_factor = step == 0 ? 0.25f : (step == 2 ? 1.5f : 1.2f),
          .max_minus = 15,
          .min_mul = -0.1f};
}

// The inside of `dark`, the match's dark region, its edges worn off by a pixel, or nothing where
// none is left. The shadows that the dark region finds are often small, and an eighth blends their
// edges into the brighter tones around them, the more so the smaller the frame: a line through the
// edges' mean would move the whole picture's tones with the frame's size.
std::optional<RegionMeans> inside_of_the_dark_region(const DarkRegion& dark,
                                                     const cv::Mat& reference,
                                                     const cv::Mat& fused8) {
  cv::Mat inside;
  cv::erode(dark.mask, inside, cv::Mat());
  if (cv::countNonZero(inside) == 0) return std::nullopt;
  return region_means(reference, fused8, inside);
}

}  // namespace

// The offset's limit can leave much of the haze that the bright frames lay over the shadows, and
// the gain's cap then holds the highlights down as well. Where it does, the gain and the offset are
// solved as one line instead: it takes `dark`, the inside of the match's dark region, to the
// reference's shadows and the bright region as high as the capped gain alone would take it, so
// that blacks that the reference shows stay black and the highlights lose nothing to the offset.
// The line fades in over the last `kFadeIn` levels of the raw offset below the limit and is drawn
// whole from the limit on, so that an offset just short of its limit leaves nearly the picture of
// one that meets it. Returns whether it was drawn, and so whether its gain is to be applied whole.
bool clear_remaining_haze(LinearMatch& match, const RegionMeans& dark, float max_mul,
                          const MatchLimits& limits) {
  constexpr float kLeastSpan = 32;  // levels between the regions in the fused luma
  constexpr float kFadeIn = 1;      // levels of the raw offset
  const float gain = match.capped_mul(max_mul);
  const RegionMeans& bright = match.bright;
  const float limit = largest_minus(bright, limits);
  const float share = std::clamp((match.raw_minus - limit) / kFadeIn + 1, 0.0f, 1.0f);
  const float span = bright.fused - dark.fused;
  if (!(share > 0) || !(span > kLeastSpan)) return false;
  const float top = std::min(bright.ev0, bright.fused * (1 + gain));
  const float slope = (top - dark.ev0) / span;
  const float minus = bright.fused * slope - top;
  if (!(slope > 1 + gain) || !(minus > limit)) return false;
  match.linear_minus = std::lerp(match.linear_minus, minus, share);
  match.linear_mul = std::lerp(gain, slope - 1, share);
  return true;
}

void match_fused_brightness(const MergeState& state, ClImage& fused) {
  constexpr double kWiderBrightShare = 0.01;
  constexpr float kMaxMul = 0.1f;
  if (state.discard_dark_frame) {
    match_after_discard(fused, state.luma_eighth(1), state.luma_eighth(2), state.dark_mask(0));
    return;
  }
  const cv::Mat& dark = state.luma_eighth(0);
  const cv::Mat& reference = state.luma_eighth(state.reference);
  const cv::Mat fused8 = fused_thumbnail(fused, reference.size());
  const MatchLimits limits = match_limits(state.hdrargs);
  const DarkRegion shadows(state.luma_eighth(2));
  LinearMatch match = match_regions(reference, fused8, dark >= top_level(dark, kBrightRegionShare),
                                    shadows, limits);

  // A second region must agree to the gain.
  const bool isSeTrigger = state.hdrargs.isSeTrigger;
  const RegionMeans unclipped = region_means(reference, fused8, reference < 255);
  const RegionMeans second =
      isSeTrigger ? unclipped
                  : region_means(reference, fused8, dark >= top_level(dark, kWiderBrightShare));
  const float second_mul =
      std::max(gain_to_match(second, match.linear_minus, match.linear_mul), limits.min_mul);
  HDR_LOGD("TTT flash mul,%f, %s,%f", match.linear_mul, isSeTrigger ? "mul1" : "mul_99",
           second_mul);
  match.linear_mul = std::min(match.linear_mul, second_mul);

  HDR_LOGD("TTT flash ev0b%f finalb%f mul%f minus%f ev0m%f finalm%f,finald,%f,EV0d,%f",
           match.bright.ev0, match.bright.fused, match.linear_mul, match.linear_minus,
           unclipped.ev0, unclipped.fused, match.dark.fused, match.dark.ev0);
  const std::optional<RegionMeans> inside = inside_of_the_dark_region(shadows, reference, fused8);
  float most_mul = kMaxMul;
  if (inside) {
    HDR_LOGD("TTT flash line finald%f EV0d%f", inside->fused, inside->ev0);
    if (clear_remaining_haze(match, *inside, kMaxMul, limits)) {
      most_mul = match.linear_mul;
    }
  }
  // The offset is measured in the dark region, and takes the tones darker than that region below
  // the reference's, and to black where the haze was thick: from the region's tone down they fall
  // in proportion instead, so that they keep the reference's tones and shading.
  if (match.linear_minus > 0) match.toe = (inside ? *inside : match.dark).fused;
  HDR_LOGD("TTT flash applied mul %f minus %f raw minus %f toe %f", match.capped_mul(most_mul),
           match.linear_minus, match.raw_minus, match.toe);
  match.record(state.debug_info);
  match.apply_rolling_off(fused, most_mul);
}

}  // namespace qohdr::flash

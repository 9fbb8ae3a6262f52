#include <algorithm>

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

}  // namespace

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
  LinearMatch match = match_regions(reference, fused8, dark >= top_level(dark, kBrightRegionShare),
                                    state.luma_eighth(2), limits);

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
  match.record(state.debug_info);
  match.apply_rolling_off(fused, kMaxMul);
}

}  // namespace qohdr::flash

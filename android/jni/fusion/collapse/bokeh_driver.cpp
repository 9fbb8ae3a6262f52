#include "fusion/collapse/bokeh_driver.h"

#include <cmath>

#include "fusion/collapse/level_steps.h"
#include "fusion/collapse/plain_modes.h"
#include "fusion/curves/tone_lut.h"
#include "fusion/statistics/regions.h"
#include "fusion/statistics/thumbnails.h"
#include "gpu/ops/exposure_mix.h"
#include "image/frame_scale.h"
#include "support/check.h"
#include "support/log.h"

namespace qohdr {
namespace {

// Returns the line that the level took.
ToneLine fit_plain_range(ClImage& level, const PlainMode& mode) {
  if (mode.range_limit == 0) return {};
  return fit_range_by_line(level, {mode.range_limit, mode.range_limit}, mode.lift_power);
}

// Each of the three phases has its own list in the lock record.
RangeExcess latch_phase(Face_relate_para& lock, int which, int step, RangeExcess measured) {
  if (which < kFinePhase || which > kCoarsePhase) return measured;
  std::vector<RangeExcess>* const lists[] = {&lock.lock_scales1, &lock.lock_scales2,
                                             &lock.lock_scales3};
  const RangeExcess excess = latch_range(lock, *lists[-which - 1], step, measured);
  HDR_LOGD("%sscale%d %f  scale2 %f\n", lock.is_lock_face ? "lock " : "", -which, excess.scale1,
           excess.scale2);
  return excess;
}

// Returns the line that the level took. Entry 0 of the fused pyramid is the frames' level
// `finest_level`, so its entry k has the size of the frames' level finest_level + k. A line whose
// slope the finer detail does not follow is noted in `broad_lift`, if given.
ToneLine fit_bokeh_level(const CollapseStep& step, const SharedImages& evm_pyr, int which,
                         int finest_level, Face_relate_para& lock,
                         const HighlightsSpared& highlights, CoarseLift* broad_lift) {
  const PlainMode mode = plain_mode(BOKEH_CAMERA);
  const int k = step.index;
  ClImage& level = step.level();
  const RangeExcess measured = limited(calcScale(level), mode.range_limit, mode.range_limit);
  if ((which == kCoarsePhase || which == kPortraitPhase) && k < step.count / 3) {
    restore_light_sources(level, k, level_at(evm_pyr, finest_level + k),
                          {.spread = kSpreadOfSigma20});
  }
  const RangeExcess excess = latch_phase(lock, which, step.from_coarsest(), measured);
  HDR_LOGD("adj scale1 %f  scale2 %f\n", excess.scale1, excess.scale2);
  const float spared = highlights.of(level, excess, mode.lift_power);
  if (broad_lift) broad_lift->note_before(level, k);
  const ToneLine line = apply_range(level, excess, mode.lift_power, spared);
  if (broad_lift) broad_lift->note_after(level);
  return line;
}

// The frame whose level `finest_level` is `finest`.
FrameScale frame_scale(cv::Size finest, int finest_level) {
  return FrameScale({finest.width << finest_level, finest.height << finest_level});
}

// Mixes the reference into a well-lit face that the fusion has made much brighter still.
void calm_face(ClImage& level, int index, const ClImage& ev0, const cv::Mat& face) {
  HDR_LOGD("---Rear Q3E7 Face layer6---\n");
  const cv::Mat mask = resampled(face, level.dims());
  const cv::Mat fused = level_as_bytes(level);
  const cv::Mat region = (mask > 0) & (fused > 50) & (fused < 200);
  const RegionMeans means = region_means(ev0.to_mat(), fused, region);
  HDR_PRINT("layer: %d  count: %f  final_face: %f    ev0_face: %f\n", index,
            static_cast<double>(cv::countNonZero(region)), means.fused, means.ev0);
  if (means.fused <= 128 || means.ev0 <= 96 || means.fused - means.ev0 <= 20) return;

  HDR_PRINT("begin merge face\n");
  ClImage weight;
  weight.create_16f_copy_mat(mask);
  // The exponent is a whole number, so the mid-tones within 63 levels of grey are mixed in full.
  const CurveTable mid_tones =
      tabulate([](int i) { return std::exp(-(i - 128) * (i - 128) / 4096); });
  ocl_mix_ev0_new_v2(level, ev0, make_lut(mid_tones), weight);
  HDR_LOGD("---Rear Q3E7 Face merge finished---\n");
}

}  // namespace

float oclMergeLaplacePyr_y(const SharedImages& cli_pyr, const SharedImages& evm_pyr, MergeType mode,
                           int which, Face_relate_para& lock, int finest_level, float contrast,
                           const HighlightsSpared& highlights) {
  HDR_LOGD("layer: %d   evm_size: %zu\n", level_count(cli_pyr), evm_pyr.size());
  const PlainMode settings = plain_mode(mode);
  const int min_layer = mode == REAR_CAMERA ? 1 : which;
  // The bokeh lines count their levels by the part of the frame that a pixel spans, as in a
  // 2048 x 1536 frame. Each line lifts the shadows out of its level's undershoot, so a larger
  // frame's levels finer than any of that frame's, which would see the same edges' undershoot
  // again, take no line; the detail follows the lines of the levels whose pixels span up to 32 of
  // that frame's.
  const FrameScale scale = frame_scale(level_at(cli_pyr, 0).dims(), finest_level);
  const bool bokeh = mode == BOKEH_CAMERA;
  const int finest_fitted = bokeh ? scale.level(0) : 0;
  CarriedGain carried(contrast, bokeh ? scale.level(CarriedGain::kCoarsestCarriedLevel)
                                      : CarriedGain::kCoarsestCarriedLevel);
  // The lines of the coarsest levels, which the detail does not follow, flatten the broad tones: a
  // dark mass against a bright sky, a tree, is darkened less than the open sky, and so is the sky
  // beside it, which its fine detail stands on, in a haze some tens of pixels wide. There the sky
  // is held to the lift of its own tone.
  CoarseLift broad_lift(kHazedHighlights);
  collapse(cli_pyr, [&](const CollapseStep& step) {
    const int k = step.index;
    expand_level(cli_pyr, k, carried.of_detail(settings.gain_at(k)));
    if (k <= min_layer || finest_level + k < finest_fitted) return;
    CoarseLift* const noted = carried.follows(finest_level + k) ? nullptr : &broad_lift;
    carried.narrow(
        bokeh ? fit_bokeh_level(step, evm_pyr, which, finest_level, lock, highlights, noted)
              : fit_plain_range(*cli_pyr[k], settings),
        finest_level + k);
  });
  broad_lift.apply(cli_pyr);
  return carried.gain();
}

void oclMergeLaplacePyr_y(const SharedImages& cli_pyr, MergeType mode, const SharedImages& ev0_pyr,
                          const cv::Mat& face) {
  constexpr int kFaceLevel = 4;
  QO_ASSERT(mode != BOKEH_CAMERA);
  const PlainMode settings = plain_mode(mode);
  const int min_layer = mode == REAR_CAMERA ? 1 : 2;
  collapse(cli_pyr, [&](const CollapseStep& step) {
    const int k = step.index;
    expand_level(cli_pyr, k, settings.gain_at(k));
    if (mode == REAR_CAMERA && k == kFaceLevel && !face.empty()) {
      calm_face(*cli_pyr[k], k, level_at(ev0_pyr, k + 1), face);
    }
    if (k > min_layer) fit_plain_range(*cli_pyr[k], settings);
  });
}

}  // namespace qohdr

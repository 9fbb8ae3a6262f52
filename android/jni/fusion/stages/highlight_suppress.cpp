#include "fusion/stages/highlight_suppress.h"

#include <algorithm>

#include "fusion/collapse/two_pass_driver.h"
#include "fusion/curves/merge_tuning.h"
#include "fusion/curves/tone_lut.h"
#include "fusion/stages/pyramid_blend.h"
#include "fusion/stages/reference_tone.h"
#include "gpu/ops/convert.h"
#include "gpu/ops/levels.h"
#include "gpu/ops/weighted_add.h"
#include "support/log.h"

namespace qohdr {
namespace {

constexpr int kWeightLevel = 2;

// Grey levels of the reference, at which with_highlights_cut() cuts its highlights off.
constexpr float kHighlightCut = 200;

// The levels at which the reference takes part.
struct ReferenceRange {
  CurveTable curve;
  int hi_clip_bound;  // where the stronger mode's plateau ends
  bool is_capped;     // the reference's highlights are cut off before it is blended
};

ReferenceRange reference_range(bool is_fusion_phase2, float suppress_ratio,
                               const ExposureStatistics& statistics, bool has_face) {
  constexpr double kMostlyDark = 0.4;
  constexpr double kHardlyClipped = 0.01;
  // Grey levels of the reference. The stronger mode's plateau ends at kHighestTop with a neutral
  // suppression ratio, and 100 levels lower for each step of 1 that the ratio rises above it.
  constexpr double kNeutralRatio = 0.5;
  constexpr float kHighestTop = 220;
  constexpr int kStrongBottom = 30;
  constexpr int kMostlyDarkTop = 170;
  constexpr int kUsualBottom = 60;
  constexpr int kCalmPortraitTop = 200;
  constexpr int kUsualTop = 150;
  const float top = (suppress_ratio - kNeutralRatio) * -100 + kHighestTop;
  const int hi_clip_bound = static_cast<int>(std::clamp(top, 0.0f, kHighestTop));
  if (is_fusion_phase2) {
    if (statistics.ev0_dark_area > kMostlyDark) {
      return {plateau_curve(kStrongBottom, kMostlyDarkTop, kSpreadOf36Levels, kSpreadOfSigma48),
              kMostlyDarkTop, false};
    }
    return {plateau_curve(kStrongBottom, hi_clip_bound, kSteepSpread, kSteepSpread), hi_clip_bound,
            false};
  }
  const bool calm_portrait = statistics.ev0_expo_area < kHardlyClipped && has_face;
  return {plateau_curve(kUsualBottom, calm_portrait ? kCalmPortraitTop : kUsualTop, kSteepSpread,
                        kSteepSpread),
          hi_clip_bound, !calm_portrait};
}

ClImage exposure_rating() { return get_lut(128, 48, "normal"); }

SecondPhaseWeights weigh(const ClImage& fused, const ClImage& ev0, const ReferenceRange& range,
                         bool indoor_phase_fusion) {
  constexpr float kDecayNonPortrait = 1;
  constexpr float kSegThre = 40;
  return oclGetWeight_2s_Q4V(fused, ev0, make_lut(range.curve), exposure_rating(), {}, {},
                             indoor_phase_fusion, kDecayNonPortrait, kSegThre, 1 << kWeightLevel);
}

FineLevels fine_levels(bool is_fusion_phase2, const ReferenceRange& range,
                       const WideTuning& tuning) {
  FineLevels fine{.count = kWeightLevel + tuning.extra_fusion_levels(),
                  .ev0_lut = is_fusion_phase2 ? get_lut(128, 20, "normal") : make_lut(range.curve),
                  .fused_lut = is_fusion_phase2 ? get_lut(128, 64, "normal") : exposure_rating(),
                  .is_indoor_phase2 = is_fusion_phase2};
  if (tuning.more_ev_plus()) fine.fused_lut = get_lut(128, 64, "leftmax");
  return fine;
}

SharedPyramid without_finest_level(const SharedPyramid& pyramid) {
  return {pyramid.begin() + 1, pyramid.end()};
}

int coarsest_level(const SharedPyramid& pyramid) { return static_cast<int>(pyramid.size()) - 2; }

// Where the reference is clipped, its coarse levels show the edge of a flat plateau instead of the
// shape of the sky, and the weight maps, blurred level by level, carry its trust from the unclipped
// surroundings into the sky: the plateau would come back as a paler sky and a wider glow. So at
// each coarse level the reference hands its weight over to the fused luma as far as the pixels
// under that level are clipped. It keeps a quarter, since it is the one tone that the first
// phase's choices leave alone, and half at the coarsest level, which holds the overall tone.
// A reference whose highlights were cut off at kHighlightCut before the blend shows
// nothing clipped here and keeps its whole weight: its cut plateau draws a clipped sky down.
struct Handover {
  ClImage kept;         // tables by the clipped share: what the reference keeps of its weight
  ClImage handed_over;  // and what goes to the fused luma
};

struct ClippedShares {
  SharedPyramid share;  // 8-bit, of each level of the reference: 255 where all is clipped
  Handover edges;
  Handover overall_tone;
};

Handover handover(float least_kept) {
  constexpr float kUntrustedShare = 0.25f;  // of a pixel's footprint, clipped
  const auto kept = [=](int share) {
    return std::max(least_kept, 1 - static_cast<float>(share) / (255 * kUntrustedShare));
  };
  return {.kept = make_lut(tabulate(kept)),
          .handed_over = make_lut(tabulate([&](int share) { return 1 - kept(share); }))};
}

ClippedShares clipped_shares(const SharedPyramid& ev0) {
  constexpr float kClipFrom = 240;  // grey levels of the reference
  constexpr float kClipTo = 252;
  constexpr float kLeastKept = 0.25f;
  constexpr float kLeastKeptOfOverallTone = 0.5f;
  const float gain = 255 / (kClipTo - kClipFrom);
  const SharedImage clipped =
      std::make_shared<ClImage>(ocl_converted(*ev0[0], CV_8U, gain, -kClipFrom * gain));
  return {.share = oclBuildGaussianPyr(clipped, coarsest_level(ev0)),
          .edges = handover(kLeastKept),
          .overall_tone = handover(kLeastKeptOfOverallTone)};
}

}  // namespace

SharedPyramid with_highlights_cut(const ClImage& ev0, int levels) {
  const SharedImage capped = make_cli_like(ev0);
  ocl_clamp(ev0, *capped, 0, kHighlightCut);
  return oclBuildGaussianPyr(capped, levels);
}

SharedImages blend_with_reference(const SharedPyramid& fused, const SharedPyramid& ev0,
                                  const SharedPyramid& ev0_tone, const SecondPhaseWeights& weights,
                                  const FineLevels& fine) {
  const int weight_levels = coarsest_level(fused) - kWeightLevel;
  const SharedPyramid ev0_weights = oclBuildGaussianPyr(weights.ev0, weight_levels);
  const SharedPyramid fused_weights = oclBuildGaussianPyr(weights.fused, weight_levels);
  const ClippedShares clipped = clipped_shares(ev0);
  return blend_levels(fused, 0, [&](int level, ClImage& ret) {
    if (level < fine.count) {
      ocl_Laplace_weighted_add_2s(level, ev0, fused, ret, fine.ev0_lut, fine.fused_lut,
                                  fine.is_indoor_phase2, 1);
      return;
    }
    ret.set_to_zero();
    const ClImage& ev0_weight = *ev0_weights[level - kWeightLevel];
    const ClImage& fused_weight = *fused_weights[level - kWeightLevel];
    const ClImage& share = *clipped.share[level];
    const Handover& rule = level == coarsest_level(fused) ? clipped.overall_tone : clipped.edges;
    ocl_Laplace_mad_rbl(ev0_tone[level + 1], ev0_tone[level], share, rule.kept, ev0_weight, ret, 1);
    ocl_Laplace_mad_rbl_and_mad(fused[level + 1], fused[level], share, rule.handed_over, ev0_weight,
                                fused_weight, ret, 1);
  });
}

SharedImage wide_highlight_suppress(const SecondPhaseInput& input, Face_relate_para& face_para,
                                    const cv::Mat& dark_mask, bool is_fusion_phase2,
                                    const ExposureStatistics& hist_related_para,
                                    exif_needed_info& debug_info) {
  constexpr double kStrongSuppression = 0.6;
  const SharedPyramid fused = without_finest_level(input.final_pyr);
  SharedPyramid ev0 = without_finest_level(input.pyr_ev0);
  HDR_PRINT("phase2_maxlevel: %d\n", coarsest_level(fused));

  const WideTuning tuning = WideTuning::load();
  const ReferenceRange range = reference_range(is_fusion_phase2, tuning.suppress_ratio,
                                               hist_related_para, !input.face_mask.empty());
  const SecondPhaseWeights weights = weigh(
      *fused[0], *ev0[0], range, is_fusion_phase2 && tuning.suppress_ratio > kStrongSuppression);

  if (range.is_capped) {
    ev0 = with_highlights_cut(*ev0[0], coarsest_level(ev0));
  } else {
    HDR_LOGD("hi_suppress: %f  hi_clip_bound: %d  clamp_bound: %d", tuning.suppress_ratio,
             range.hi_clip_bound, range.hi_clip_bound + 20);
  }
  // A reference whose highlights are cut off has none to hand over.
  const SharedPyramid ev0_tone = range.is_capped ? ev0 : reference_in_fused_tone(ev0, fused);
  const SharedImages blended = blend_with_reference(fused, ev0, ev0_tone, weights,
                                                    fine_levels(is_fusion_phase2, range, tuning));
  oclMergeLaplacePyr_y_blend_Q4V(blended, SELFIE_PHASE2, input.final_pyr, input.pyr_frame0,
                                 input.pyr_frame1, input.pyr_last, input.pyr_ev0, input.face_mask,
                                 face_para, dark_mask, hist_related_para, debug_info);
  return blended[0];
}

}  // namespace qohdr

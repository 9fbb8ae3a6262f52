#include "fusion/collapse/selfie_phase2_driver.h"

#include <algorithm>
#include <cmath>
#include <opencv2/imgproc.hpp>

#include "fusion/collapse/level_steps.h"
#include "fusion/collapse/plain_modes.h"
#include "fusion/collapse/tone_match.h"
#include "fusion/statistics/face_region.h"
#include "fusion/statistics/held_colour.h"
#include "fusion/statistics/thumbnails.h"
#include "support/check.h"
#include "support/log.h"

namespace qohdr {
namespace {

RangeExcess measure_range(const ClImage& level, RangeExcess limits) {
  const RangeExcess excess = limited(calcScale(level), limits.scale1, limits.scale2);
  HDR_LOGD("adj scale1 %f  scale2 %f", excess.scale1, excess.scale2);
  return excess;
}

// The closer the face already is to the reference's, the less the highlights are moved.
RegionMeans damped_bright_anchor(RegionMeans bright, RegionMeans face) {
  constexpr float kCloseEnough = 5;
  constexpr float kFadeLength = 15;
  const float excess =
      std::clamp(std::abs(face.fused - face.ev0) - kCloseEnough, 0.0f, kFadeLength);
  const float decay_ratio = 1 - excess / kFadeLength;
  HDR_LOGD("selfie phase2:decay_ratio: %f", decay_ratio);
  return {bright.ev0 + decay_ratio * (bright.fused - bright.ev0), bright.fused};
}

ToneAnchors measure_anchors(const ToneImages& images, const FaceMask& faces) {
  ToneAnchors anchors;
  anchors.mid = face_means_over_reference(images.ev0, images.fused, faces);
  HDR_LOGD("selfie phase2:ev0_face_mean,%f  dst_face_mean,%f", anchors.mid.ev0, anchors.mid.fused);
  anchors.dark = images.dark_anchor();
  float evm_bright = 0;
  anchors.bright = damped_bright_anchor(images.bright_anchor(images.evm, evm_bright), anchors.mid);
  HDR_LOGD("selfie phase2:dark_map:%f,%f  face_map:%f,%f  bright_map:%f,%f  evm_bright:%f",
           anchors.dark.ev0, anchors.dark.fused, anchors.mid.ev0, anchors.mid.fused,
           anchors.bright.ev0, anchors.bright.fused, evm_bright);
  return anchors;
}

// The face line, keeping the share of its lift that lift_kept_for_held_colour() keeps over the
// face's mid-tones, where the front brightness match measures them: lifted to the reference's
// level, a red door that a face box lies on would come out as flat in red as the reference shows
// it, where the darker frames held it.
PiecewiseLine holding_colour(const PiecewiseLine& curve, const cv::Mat& fused_level,
                             const FaceMask& faces, const HeldColourFrames& colours) {
  if (colours.empty()) return curve;
  cv::Mat fused8;
  cv::resize(fused_level, fused8, colours.reference.luma.size(), 0, 0, cv::INTER_AREA);
  const float kept = lift_kept_for_held_colour(
      colours, mid_tone_mask(colours.reference.luma, faces.mask, kAnyFace), fused8,
      [&](float level, float share) { return curve.partly(share).at(level); });
  HDR_LOGD("selfie phase2: face line kept %f", kept);
  return kept < 1 ? curve.partly(kept) : curve;
}

// The share of the face line that runs for a face standing `lift` levels below the reference's.
// A face up to 48 levels down is to reach the reference's level; one further down is left to the
// brightness match, which raises it by at most 30. Switched at 48, the face line would turn the
// whole picture's tone by the 18 levels between the two on a level or two of the face's mean, as
// a thing passing through the face box moves it. So the line lifts the face by its whole distance
// up to 28 levels and by half a level less for each level further, to none at 84: with the match's
// 30 on top, the face still reaches the reference's level up to 48, and beyond it the picture's
// tone moves by half a level for each level that the face's mean moves.
float face_line_share(float lift) {
  constexpr float kReachedUpTo = 48;
  constexpr float kFall = 0.5f;  // levels of lift given up for each level further down
  constexpr float kWholeUpTo = kReachedUpTo - kMostSelfieMatchRaise / (1 + kFall);
  if (lift <= kWholeUpTo) return 1;
  return std::max(kWholeUpTo - kFall * (lift - kWholeUpTo), 0.0f) / lift;
}

void lighten_face(ClImage& level, const ClImage& ev0, const ClImage& evm, const FaceMask& faces,
                  const HeldColourFrames& colours) {
  HDR_LOG_HERE();
  const ToneImages images(level, evm, ev0, ev0);
  const ToneAnchors anchors = measure_anchors(images, faces);
  const RegionMeans& mid = anchors.mid;
  const float share = mid.ev0 != 0 && mid.fused != 0 ? face_line_share(mid.ev0 - mid.fused) : 0;
  bool is_use_PWL = share > 0;
  PiecewiseLine curve = fit_tone_lines(Face_relate_para(), is_use_PWL, anchors, 1, 1);
  if (curve.line1.intercept <= 0 && !fit_foot(curve, mid)) is_use_PWL = false;
  HDR_LOGD("LINE %f:%f %f:%f is_use_PWL: %d", curve.line1.slope, curve.line1.intercept,
           curve.line2.slope, curve.line2.intercept, is_use_PWL);
  HDR_LOGD("LINE_0  %f:%f", curve.line0.slope, curve.line0.intercept);
  if (is_use_PWL) {
    HDR_LOGD("selfie phase2:lighten begin:PWL");
    HDR_LOGD("selfie phase2: face line share %f", share);
    ocl_PWL_lighten(level, holding_colour(curve.partly(share), images.fused, faces, colours));
  }
}

}  // namespace

void oclMergeLaplacePyr_y_selfie_phase2(const SharedImages& cli_pyr, MergeType merge_type,
                                        const SharedImages& ev0_pyr, const SharedImages& evm_pyr,
                                        const FaceMask& faces, const Tuning& selfie,
                                        const HeldColourFrames& colours) {
  constexpr int kToneNode = 210;
  QO_ASSERT(merge_type != BOKEH_CAMERA);
  const PlainMode mode = plain_mode(merge_type);
  const RangeExcess tuned_limits = read_range_limits(selfie, "lowlight");
  const int finest_fitted = merge_type == REAR_CAMERA ? 2 : 3;

  collapse(cli_pyr, [&](const CollapseStep& step) {
    const int i = step.index;
    ClImage& level = step.level();
    expand_level(cli_pyr, i, mode.gain_at(i));
    if (i >= finest_fitted) {
      if (merge_type != SELFIE_PHASE2) {
        const RangeExcess excess = measure_range(level, {mode.range_limit, mode.range_limit});
        apply_line(level, range_line(excess, mode.lift_power));
      } else if (measure_range(level, tuned_limits).scale1 > 0) {
        compress_highlights(level, i, level_maximum(level), kToneNode);
      }
      restore_light_sources(level, i, level_at(evm_pyr, i), {});
    }
    if (i == kToneLevel && merge_type == SELFIE_PHASE2 && !faces.empty()) {
      lighten_face(level, level_at(ev0_pyr, i), level_at(evm_pyr, i), faces, colours);
    }
  });
}

}  // namespace qohdr

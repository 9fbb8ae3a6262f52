#include "fusion/collapse/two_pass_driver.h"

#include <algorithm>
#include <functional>
#include <opencv2/core.hpp>
#include <optional>

#include "fusion/collapse/first_pass_settings.h"
#include "fusion/collapse/level_steps.h"
#include "fusion/collapse/tone_match.h"
#include "fusion/collapse/two_pass_steps.h"
#include "fusion/curves/curve_table.h"
#include "fusion/curves/merge_tuning.h"
#include "fusion/curves/tone_lut.h"
#include "fusion/dehalo/dehalo.h"
#include "gpu/ops/tone_curve.h"
#include "image/smooth_ramp.h"
#include "support/check.h"
#include "support/log.h"
#include "support/tuning.h"

namespace qohdr {
namespace {

void log_suppress_ratio() {
  if (!tuning_config()) return;
  const Tuning wide = merge_tuning("wide");
  HDR_LOGD("hi_suppress: %f  overall_control: %f\n",
           wide["highlight_suppress"]["suppress_ratio"].value_or(0.5f), 0.5);
}

// The further a level overshoots, the lower its shoulder starts.
void fit_second_pass_range(ClImage& level, int index, int i_tone_node) {
  constexpr double kNodeDropPerLevel = 1.5;
  constexpr double kLowestNode = 180;
  if (calcScale(level).scale1 <= 0) return;
  const double maximum = level_maximum(level);
  const double node = std::max(i_tone_node - kNodeDropPerLevel * (maximum - 255), kLowestNode);
  compress_highlights(level, index, maximum, static_cast<int>(node));
}

constexpr float kReferenceClips = 250;  // the reference's level, in grey levels

// How far a lift may take a tone above a reference that is the brightest frame, in grey levels.
constexpr float kLiftAboveTheReference = 8;

// A reference that is white where the darkest frame is brightest shows there only that the scene
// was brighter than it could hold: its mean is no tone to match, and a line through it would lift
// the highlights that the darker frames recovered back towards white.
void keep_highlights_that_the_reference_clips(RegionMeans& bright) {
  if (bright.ev0 >= kReferenceClips) bright.ev0 = std::min(bright.ev0, bright.fused);
}

// The fused level's mean where the reference clips, and the share of the level that it clips.
struct ClippedArea {
  float fused = 0;
  double share = 0;
};

ClippedArea clipped_area(const ToneImages& images) {
  const cv::Mat clipped = images.ev0 >= kReferenceClips;
  const int pixels = cv::countNonZero(clipped);
  if (pixels == 0) return {};
  return {region_mean(images.fused, clipped), pixels / static_cast<double>(clipped.total())};
}

// The curve lifts the mid-tones to the reference's and carries everything above them up with a
// line towards white. Where the reference clips a large area, a sky say, that area lies between
// the two: the reference shows it only as white, and the line would wash it towards white and
// squeeze its clouds. There the area keeps the level that the darker frames gave it, and the tones
// above it keep their contrast up to white; the tones between the mid-tones and the area give up
// the difference, but no more than kFlattestBelowTheArea leaves them. The result is one rising
// curve, the same for every pixel of a tone, so a surface that the reference clips in patches
// keeps its shading, and no tone is lifted more than the match lifted it. It grows in with the
// share of the level that the reference clips, from kLargeArea to kWholeArea.
std::optional<PiecewiseLine> keep_the_clipped_area(const PiecewiseLine& curve, RegionMeans mid,
                                                   ClippedArea area) {
  constexpr double kLargeArea = 0.3, kWholeArea = 0.6;
  constexpr float kFlattestBelowTheArea = 0.6f;
  const float from = curve.at(mid.fused);
  const float toned = curve.at(area.fused);
  if (area.fused <= mid.fused || toned <= from || toned >= 255) return std::nullopt;
  const float share = smooth_ramp(kLargeArea, kWholeArea, static_cast<float>(area.share));
  const float lowest =
      std::max(area.fused, from + kFlattestBelowTheArea * (area.fused - mid.fused));
  const float kept = toned - share * std::max(toned - lowest, 0.0f);
  if (kept >= toned) return std::nullopt;
  HDR_LOGD("clipped area %f of the level at %f: toned %f, kept at %f\n", area.share, area.fused,
           toned, kept);
  return PiecewiseLine{
      {}, line_between(from, from, toned, kept), line_between(toned, kept, 255, 255), from, toned};
}

// A reference that is the brightest frame lifts the mid-tones far, and the curve's line above them
// has to carry the rest up to white in what room is left: a bright surface that the reference holds
// just short of white, a sail with its folds in light and shade, would come out flatter than any
// frame shows it, at half the darker frames' contrast or less. Its shading, the level's detail over
// about `reach` pixels, gets back what the curve's slope there took from it, up to the contrast
// that the fused luma had. The blur beneath keeps to steps smaller than `edge_step`, so a dark
// thing on such a surface, or a white beside it, leaves no rim; the shading fades out as the tone
// nears white, which stays where the darker frames put it. The blur reads every other pixel across
// and down, a quarter of the work, and comes out within a grey level of reading them all.
// `toned` is the curve as applied.
void keep_highlight_shading(ClImage& level, const ClImage& before, float above,
                            const std::function<float(float)>& toned) {
  const KeptShading how = {.reach = 8,  // pixels of the tone level, the blur's sigma
                           .step = 2,
                           .edge_step = 24,  // grey levels
                           .above = above,
                           .rising = 16,  // grey levels over which a tone comes to count
                           .white_from = 235,
                           .white_at = 250};
  const CurveTable lost = tabulate([&](int v) {
    const float slope = toned(static_cast<float>(v + 1)) - toned(static_cast<float>(v));
    return 1 - std::min(slope, 1.0f);
  });
  ocl_keep_highlight_shading(level, before, make_lut(lost), how);
}

// The lock steadies the highlights' target. A dark scene without a face keeps the shadows that the
// fusion gave it, as the first pass does: this pass is for the highlights.
ToneTargets choose_targets(const Pass& pass, const ToneImages& images, const cv::Mat& evm2) {
  Face_relate_para& face_para = pass.face_para;
  ToneTargets targets = measure_extremes(images, evm2);
  HDR_LOGD("over_expo_diff: %f   hist[0]: %f\n", face_para.evm_expo_diff,
           pass.statistics.ev0_expo_area);
  measure_middle(pass, images, pass.follows_face(), targets);
  HDR_LOGD("dark_map.first: %f  hist_related_para[3]: %f  face_para.f_lock_para[0]: %f\n",
           targets.dark.ev0, pass.statistics.ev0_dark_area, face_para.face_area);

  keep_highlights_that_the_reference_clips(targets.bright);
  targets.bright.ev0 = face_para.latch(face_para.lock_bright_target, targets.bright.ev0);
  const bool is_dark_case = latch_dark_override(pass, targets.dark);
  HDR_LOGD("is_dark_case: %d face_para.f_lock_para[0]: %f  face_para.b_lock_para[2]: %d\n",
           is_dark_case, face_para.face_area, face_para.is_fusion_phase2);
  if (is_dark_case || pass.has_settled_face()) keep_fused_shadows(targets);
  return targets;
}

// Keeps a line 1 that reaches 0 above black from clipping the shadows.
void add_foot(Face_relate_para& face_para, PiecewiseLine& curve, RegionMeans mid, bool& use_PWL) {
  const bool line1_low = face_para.latch(face_para.lock_line1_low, curve.line1.intercept <= 0);
  log_tone_lines(curve, use_PWL);
  if (line1_low) {
    curve.line0 = foot_from_black(curve);
    const float slope_tmp = face_para.latch(face_para.lock_slope_0, curve.line0.slope);
    HDR_PRINT("line0_first: %f  slope_tmp: %f\n", curve.line0.slope, slope_tmp);
    if (slope_tmp < kFlattestFoot) straighten_shadows(curve, mid);
    if (curve.line0.slope < kFlattestFoot) use_PWL = false;
  }
  print_tone_lines(curve, use_PWL);
}

// Only a dark scene has its shadows lowered again.
float most_shadow_offset(RegionMeans dark, float ev0_dark_area) {
  constexpr double kDarkScene = 0.15;
  constexpr float kMostOffset = 15;
  return ev0_dark_area > kDarkScene ? std::clamp(dark.fused - dark.ev0, 0.0f, kMostOffset) : 0;
}

void match_tones(const Pass& pass, ClImage& level, const ToneImages& images, const cv::Mat& evm2) {
  constexpr double kLeastClippedForCurve = 0.01;
  Face_relate_para& face_para = pass.face_para;
  const ToneTargets targets = choose_targets(pass, images, evm2);
  bool use_PWL = true;
  PiecewiseLine curve = fit_targets(pass, targets, use_PWL);
  add_foot(face_para, curve, targets.mid, use_PWL);
  use_PWL = face_para.latch(face_para.lock_use_pwl, use_PWL);

  if (pass.statistics.first_ev == 0 && !use_PWL) {
    lighten_linearly(level, images,
                     most_shadow_offset(targets.dark, pass.statistics.ev0_dark_area));
  } else if (pass.statistics.ev0_expo_area >= kLeastClippedForCurve) {
    HDR_LOGD("lighten begin:PWL\n");
    const bool keeps_shading = pass.is_second && pass.statistics.reference_is_brightest;
    const ClImage before = keeps_shading ? level.clone() : ClImage();
    ocl_PWL_lighten(level, curve);
    const auto kept = pass.is_second
                          ? keep_the_clipped_area(curve, targets.mid, clipped_area(images))
                          : std::nullopt;
    if (kept) ocl_PWL_lighten(level, *kept);
    if (keeps_shading) {
      keep_highlight_shading(level, before, curve.node,
                             [&](float v) { return kept ? kept->at(curve.at(v)) : curve.at(v); });
    }
  }
  record_tone_lines(pass.debug_info, pass.is_second, use_PWL, curve);
}

}  // namespace

void oclMergeLaplacePyr_y_blend_Q4V(const SharedImages& cli_pyr, MergeType mode,
                                    const SharedImages& dehalo_pyr, const SharedImages& pyr_evm,
                                    const SharedImages& pyr_evm2, const SharedImages& pyr_evp,
                                    const SharedImages& pyr_ev0, const cv::Mat& face,
                                    Face_relate_para& face_para, const cv::Mat& dark_mask,
                                    const ExposureStatistics& hist_related_para,
                                    exif_needed_info& debug_info) {
  QO_ASSERT(mode == REAR_CAMERA || mode == SELFIE_PHASE2);
  const Pass pass = {mode == SELFIE_PHASE2, face, face_para, hist_related_para, debug_info};
  const FirstPassSettings first(face_para, hist_related_para);
  const int dehaloed = pass.is_second ? kToneLevel : 0;
  log_suppress_ratio();

  // The second pass's tone match draws the fused tones towards the reference's, whose shadows
  // stand far above the first pass's and whose highlights do not.
  CoarseLift tone_lift;
  collapse(cli_pyr, [&](const CollapseStep& step) {
    const int i = step.index;
    ClImage& level = step.level();
    if (pass.is_second) {
      expand_level(cli_pyr, i);
      if (i >= kFinestFitted) fit_second_pass_range(level, i, hist_related_para.i_tone_node);
    } else {
      first.expand(cli_pyr, i, level_at(pyr_ev0, i + 1));
      if (i >= kFinestFitted)
        apply_line(level, first.line(calcScale(level), step.from_coarsest(), face_para));
    }
    if (i >= kFinestFitted) restore_light_sources(level, i, level_at(pyr_evm, i + 1), {});
    if (i == kToneLevel) {
      const ToneImages images(level, level_at(pyr_evm, i + 1), level_at(pyr_ev0, i + 1),
                              level_at(pyr_evp, i + 1));
      if (pass.is_second) tone_lift.note_before(level, i);
      match_tones(pass, level, images, level_at(pyr_evm2, i + 1).to_mat());
      if (pass.is_second) tone_lift.note_after(level);
    }
    if (i == dehaloed && face_para.ev0_face_mean > kBrightFaceMean) {
      dehalo_mix_evm(level, level_at(dehalo_pyr, i + 1), dark_mask);
    }
  });
  // A reference that is the brightest frame shows every tone it does not clip at least as bright
  // as the fusion should: the tone match's lift, broad at its level, takes a dark line on a bright
  // ground, ink on a sail say, no higher than that.
  const LiftCeiling ceiling = {level_at(pyr_ev0, 1), kLiftAboveTheReference};
  tone_lift.apply(cli_pyr, 0, hist_related_para.reference_is_brightest ? &ceiling : nullptr);
}

}  // namespace qohdr

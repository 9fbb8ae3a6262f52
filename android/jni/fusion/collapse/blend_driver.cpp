#include "fusion/collapse/blend_driver.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "fusion/collapse/level_steps.h"
#include "fusion/collapse/tone_match.h"
#include "fusion/curves/merge_tuning.h"
#include "fusion/dehalo/dehalo.h"
#include "fusion/statistics/regions.h"
#include "fusion/statistics/thumbnails.h"
#include "fusion/statistics/tone_fit.h"
#include "gpu/ops/statistics.h"
#include "image/frame_scale.h"
#include "support/check.h"
#include "support/log.h"
#include "support/tuning.h"

namespace qohdr {
namespace {

// A share of the reference that is clipped, above kLittleClipped.
constexpr double kMuchClipped = 0.05;

// The most that one level's range excess counts.
constexpr float kScaleClip = 0.05f;
constexpr float kHighlightClip = 0.1f;

constexpr double kRearLiftPower = 0.7;

void expand(const SharedImages& cli_pyr, int level, MergeType mode, const SharedImages& pyr_ev0,
            CarriedGain carried = CarriedGain(), const SharedImages& bases = {},
            const ClImage* brightest_nearby = nullptr) {
  constexpr float kDecayBelow = 48;
  if (mode == REAR_CAMERA) {
    const int decay_top = static_cast<int>(cli_pyr.size()) / 3;
    expand_rear_level(cli_pyr, level, level_at(pyr_ev0, level + 1), decay_top, kDecayBelow, bases,
                      brightest_nearby);
  } else {
    const int sharpened = mode == FRONT_CAMERA ? 1 : 0;
    expand_level(cli_pyr, level, carried.of_detail(level == sharpened ? kDetailBoost : 1));
  }
}

float range_limit(float ev0_expo_area, bool use_highlight_clip) {
  constexpr float kLeastHighlightClip = 0.02f;
  constexpr float kNeutralRatio = 0.5f;
  if (!use_highlight_clip) return kScaleClip;
  if (ev0_expo_area >= kLittleClipped) return kHighlightClip;
  const Tuning wide = merge_tuning("wide");
  const float suppress_ratio = wide["highlight_suppress"]["suppress_ratio"].value_or(kNeutralRatio);
  const float more = 2 * (kHighlightClip - kLeastHighlightClip) * (suppress_ratio - kNeutralRatio);
  return kLeastHighlightClip + std::max(0.0f, more);
}

// The level of a face that the lock remembers and this capture has not found; else 0.
float remembered_face_mean(const cv::Mat& face, const Face_relate_para& face_para) {
  return face.empty() && face_para.is_lock_face ? face_para.face_map.ev0 : 0;
}

void log_unused_settings(MergeType mode, const cv::Mat& face, const Face_relate_para& face_para) {
  HDR_LOGD("LINE:%d, ", __LINE__);
  HDR_LOGD("UW face_mean: %f\n", remembered_face_mean(face, face_para));
  // The rear blend clips by kScaleClip; the wide section's limits are read only to be logged.
  if (mode == REAR_CAMERA && tuning_config()) read_range_limits(merge_tuning("wide"), "wide");
}

// A light that even the darkest frame clips overshoots where the fusion lifted the darker frames,
// and the rear camera's level restores it from that frame next (restore_light_sources()). Its
// overshoot is left out: a level compressed to hold it would only darken the rest of the scene.
RangeExcess measure_range(const ClImage& level, const ClImage* darkest) {
  if (!darkest) return calcScale(level);
  const cv::Mat lights = beside_clipped_lights(darkest->to_mat());
  return cv::countNonZero(lights) ? calcScale(level, ClImage(lights)) : calcScale(level);
}

// Returns the line that the front camera's level took, which the finer levels' detail must follow;
// the rear camera's shape of its own stays out of that. Where the front camera's highlights are
// spared the lift, their detail still follows the whole line: narrowed only by the slope that the
// highlights took, it would stand out beside a dark edge as a bright rim.
// The range is measured on `measured`, if given, and else on `level`.
ToneLine fit_range(ClImage& level, MergeType mode, float limit,
                   const ExposureStatistics& statistics, const ClImage* darkest,
                   const ClImage* measured = nullptr) {
  constexpr double kFrontLiftPower = 0.5;
  constexpr float kFrontLimit = 0.02f;
  const RangeExcess excess =
      limited(measure_range(measured ? *measured : level, darkest), limit, limit);
  HDR_LOGD("scale1: %f scale2: %f\n", excess.scale1, excess.scale2);
  if (mode == REAR_CAMERA) {
    const bool has_highlights = statistics.ev0_expo_area >= kLittleClipped;
    const ToneLine line = apply_range(level, excess, kRearLiftPower, has_highlights ? 1 : 0);
    HDR_LOGD("line_new: %f intercept_new: %f\n", line.slope, line.intercept);
  }
  if (mode != FRONT_CAMERA) return {};
  const RangeExcess front = limited(excess, kFrontLimit, kFrontLimit);
  HDR_PRINT("adj scale1 %f  scale2 %f\n", front.scale1, front.scale2);
  const HighlightsSpared highlights{statistics.ev0_expo_area, statistics.ev0_white_area};
  const float spared = highlights.of(level, front, kFrontLiftPower);
  return apply_range(level, front, kFrontLiftPower, spared);
}

// Where the two forms of the driver place their anchors differently.
struct AnchorRules {
  float highlight_drop;  // levels, in a scene with a little clipping
  bool check_expo;       // see calc_mid_tone_adjust()
};

// The less of the reference is clipped, the less are the fused highlights drawn towards it.
// Where a little is clipped, fused highlights from kDimHighlights up are drawn down by
// `highlight_drop`, to kLowestTarget at the least.
float bright_target(RegionMeans bright, float ev0_expo_area, float highlight_drop) {
  constexpr float kLowestTarget = 220;
  if (ev0_expo_area >= kMuchClipped) return bright.ev0;
  if (ev0_expo_area < kNothingClipped || bright.fused < kDimHighlights) return bright.fused;
  return std::max(bright.fused - highlight_drop, kLowestTarget);
}

ToneAnchors find_anchors(const ToneImages& images, const cv::Mat& face,
                         const ExposureStatistics& statistics, Face_relate_para& face_para,
                         AnchorRules rules) {
  const float ev0_expo_area = statistics.ev0_expo_area;
  ToneAnchors anchors;
  anchors.dark = images.dark_anchor();
  float ev_m10_bright = 0;
  anchors.bright = images.bright_anchor(images.evm, ev_m10_bright);
  HDR_LOGD("ev0_expo_area: %f  ev0_bright: %f   ev_m10_bright: %f   final_bright: %f\n",
           ev0_expo_area, anchors.bright.ev0, ev_m10_bright, anchors.bright.fused);
  anchors.bright.ev0 = bright_target(anchors.bright, ev0_expo_area, rules.highlight_drop);
  const auto scene_mid = [&](Face_relate_para& para) {
    return calc_mid_tone_adjust(images.ev0, images.fused, para, rules.check_expo, ev0_expo_area,
                                statistics.first_ev);
  };
  if (face.empty()) {
    anchors.mid = scene_mid(face_para);
  } else {
    const ToneImages::FaceAnchor aimed = images.face_anchor(face, face_para);
    anchors.mid = with_face_pull(aimed.means, face, face_para, scene_mid);
    anchors.backlit_face = aimed.backlit;
  }
  HDR_LOGD("final map %f:%f %f:%f %f:%f\n", anchors.dark.ev0, anchors.dark.fused,
           anchors.bright.ev0, anchors.bright.fused, anchors.mid.ev0, anchors.mid.fused);
  return anchors;
}

// Where the reference clips much, the fusion takes the clipped region from the darker frames and
// holds it far below the reference's white. A gain held to its usual bound would then leave the
// whole picture dim, the mid-highlights that the reference holds below white 20 to 40 levels
// darker than there. The gain aims the recovered highlights short of white, so they keep their
// detail.
float most_recovered_gain(float ev0_expo_area) {
  constexpr float kMostGainWhereMuchClipped = 0.35f;
  return ev0_expo_area >= kMuchClipped ? kMostGainWhereMuchClipped : kMostHighlightGain;
}

void match_tones(ClImage& level, const ToneImages& images, const cv::Mat& face,
                 const ExposureStatistics& statistics, Face_relate_para& face_para, bool draw_back,
                 exif_needed_info& debug_info) {
  constexpr double kSmallestHighlightForCurve = 0.04;
  constexpr double kDarkestSceneForCurve = 0.12;
  constexpr double kDarkestSceneForGain = 0.15;
  constexpr float kBrightFace = 140;
  constexpr float kLowestIntercept = -10;
  const ToneAnchors anchors =
      find_anchors(images, face, statistics, face_para, {.highlight_drop = 20, .check_expo = true});
  HDR_LOGD("blend_evm_dark_area: %f\n", share_of(images.evm > kLightSourceLevel));
  // Without one large clipped region the scene's light comes from small sources, which the curve
  // would wash out. The light behind a backlit face may break up too (noise about white leaves few
  // clipped pixels joined), and there the curve is what takes the face to its target.
  bool use_PWL =
      anchors.backlit_face || statistics.ev0_max_area_ratio >= kSmallestHighlightForCurve;
  const float bright_floor = statistics.ev0_expo_area < kLittleClipped ? 0.9f : 1;
  PiecewiseLine curve = fit_footed_lines(face_para, use_PWL, anchors, bright_floor);
  record_tone_lines(debug_info, false, use_PWL, curve);
  if (curve.line1.intercept < kLowestIntercept || foot_fails(curve)) {
    straighten_shadows(curve, anchors.mid);
    HDR_PRINT("line1: %f:%f\n", curve.line1.slope, curve.line1.intercept);
  }

  const bool suits_face = anchors.mid.ev0 > kBrightFace || anchors.mid.ev0 > anchors.mid.fused;
  const bool suits_scene =
      statistics.ev0_dark_area < kDarkestSceneForCurve && curve.line1.slope > kFlattestFoot;
  if (use_PWL && (face.empty() ? suits_scene : suits_face)) {
    HDR_LOGD("begin PWL\n");
    ocl_PWL_lighten(level, curve);
  } else if (statistics.ev0_dark_area < kDarkestSceneForGain) {
    // A reference that is the brightest frame is white wherever the darker frames hold the
    // highlights, however little of it clips, and the second phase, which blends with it, has
    // nothing there to bring back what the gain lifts into white. Nor has a pipeline that draws
    // the highlights back only after the collapse, where the reference holds them below white: a
    // pale thing that the darkest frame shows in mid-grey went past white, and the finished luma
    // rolled it flat. In both, the gain bends below them. The latter matches its brightness once
    // more after the collapse, on its brightest pixels, and every tone follows that match: its bend
    // reads the mean of the brightest highlights, which a hand-held take, its pixels shifted by a
    // fraction of one, measures as a still one does.
    const HighlightRollOff roll_off = !draw_back ? HighlightRollOff::kBelowBrightestMean
                                      : statistics.reference_is_brightest
                                          ? HighlightRollOff::kBelowBrightestLevel
                                          : HighlightRollOff::kNone;
    lighten_linearly(level, images, 0, most_recovered_gain(statistics.ev0_expo_area), roll_off);
  }
  if (draw_back && may_draw_back_highlights(statistics.ev0_expo_area)) {
    const RegionMeans bright =
        bright_share_means(images.ev0, level_as_bytes(level), images.evm, kBrightPercent);
    const float draw = highlight_draw_back(bright, statistics.ev0_expo_area);
    if (draw != 0) draw_back_highlights(level, bright, draw);
  }
}

// The second form's tone matching: the lock has no say in it, and nor has the curve's plausibility.
void match_face_tones(ClImage& level, const ToneImages& images, const cv::Mat& face,
                      const ExposureStatistics& statistics, exif_needed_info& debug_info) {
  constexpr float kBrightFace = 110;
  Face_relate_para unlocked;
  const ToneAnchors anchors =
      find_anchors(images, face, statistics, unlocked, {.highlight_drop = 0, .check_expo = false});
  bool is_plausible = true;
  const PiecewiseLine curve = fit_footed_lines(unlocked, is_plausible, anchors, 1);
  record_tone_lines(debug_info, false, is_plausible, curve);
  if (anchors.mid.ev0 > anchors.mid.fused || (!face.empty() && anchors.mid.ev0 > kBrightFace)) {
    ocl_PWL_lighten(level, curve);
  } else {
    lighten_linearly(level, images);
  }
}

int last_unfitted_level(int n, MergeType mode) {
  const int index = mode == REAR_CAMERA ? 1 : 2;
  HDR_PRINT("layer_size: %d  index: %d\n", n, index);
  return index;
}

// The levels of the collapse that hold its range lines and its tone matching. Each line flattens
// its level towards 0 to 255, and a larger frame's pyramid reaches the same tones through more fine
// levels: lines that started at the same level would flatten the whole picture once more, pressing
// its highlights down, and the tones would be matched on a finer share of the frame. So the levels
// span as much of any frame as they span of a frame of 2048 x 1536; the rear camera's fused pyramid
// starts at half the frames' size, the front camera's at their full size. The front camera's lines
// lift its shadows out of the undershoot, which every further fine line would lift once more; the
// detail below them follows their lines as far out.
struct FittedLevels {
  int last_unfitted;
  int tone;
  int coarsest_carried;  // see CarriedGain
};

FittedLevels fitted_levels(const SharedImages& cli_pyr, MergeType mode) {
  constexpr int kCarried = CarriedGain::kCoarsestCarriedLevel;
  const int last_unfitted = last_unfitted_level(level_count(cli_pyr), mode);
  if (mode == REAR_CAMERA) {
    const FrameScale scale(level_at(cli_pyr, 0).dims() * 2);
    return {scale.level(last_unfitted), scale.level(kToneLevel), kCarried};
  }
  if (mode != FRONT_CAMERA) return {last_unfitted, kToneLevel, kCarried};
  const FrameScale scale(level_at(cli_pyr, 0).dims());
  return {scale.level(last_unfitted), kToneLevel, scale.level(kCarried)};
}

}  // namespace

void oclMergeLaplacePyr_y_blend(const SharedImages& cli_pyr, MergeType mode,
                                const SharedImages& pyr_evm, const SharedImages& pyr_ev0,
                                const SharedImages& pyr_evp, const SharedImages& mask_pyr,
                                const cv::Mat& face, const ExposureStatistics& hist_related_para,
                                Face_relate_para& face_para, bool use_highlight_clip,
                                bool draw_back, exif_needed_info& debug_info,
                                const SharedImages& bases, const ClImage* brightest_nearby) {
  HDR_LOGD(
      "------------------------------------ oclMergeLaplacePyr_y_blend "
      "-----------------------------------------\n");
  QO_ASSERT(mode == REAR_CAMERA || mode == FRONT_CAMERA || mode == SELFIE_PHASE2);
  log_unused_settings(mode, face, face_para);
  const float limit = range_limit(hist_related_para.ev0_expo_area, use_highlight_clip);
  const FittedLevels fitted = fitted_levels(cli_pyr, mode);

  CarriedGain carried(1, fitted.coarsest_carried);
  collapse(cli_pyr, [&](const CollapseStep& step) {
    const int i = step.index;
    // A level whose detail is brought to its base has its range measured as if it were not: the
    // tones follow the lines that the plain expansion asks for, and only the shadows that the
    // brighter frames took below the darker frames' base come up.
    std::optional<ClImage> plain;
    if (i > fitted.last_unfitted && brings_detail_to_base(bases, i)) {
      plain = step.level().clone();
      expand_level(cli_pyr, i, 1);
      std::swap(*plain, step.level());
    }
    expand(cli_pyr, i, mode, pyr_ev0, carried, bases, brightest_nearby);
    if (i <= fitted.last_unfitted) return;
    ClImage& level = step.level();
    const ClImage* evm = mode == REAR_CAMERA ? &level_at(pyr_evm, i + 1) : nullptr;
    carried.narrow(fit_range(level, mode, limit, hist_related_para, evm, plain ? &*plain : nullptr),
                   i);
    if (mode != REAR_CAMERA) return;

    restore_light_sources(level, i, *evm, {.min_evm_level = kLightSourceLevel, .prints = true},
                          level_at(mask_pyr, i + 1));
    if (i == fitted.tone) {
      const ToneImages images(level, *evm, level_at(pyr_ev0, i + 1), level_at(pyr_evp, i + 1));
      match_tones(level, images, face, hist_related_para, face_para, draw_back, debug_info);
    }
  });
}

void oclMergeLaplacePyr_y_blend(const SharedImages& cli_pyr, MergeType mode,
                                const SharedImages& pyr_evm, const SharedImages& pyr_ev0,
                                const SharedImages& pyr_evp, const SharedImages& mask_pyr,
                                const cv::Mat& face, const ExposureStatistics& statistics,
                                const Face_relate_para& face_para, const SharedImages& dehalo_refs,
                                bool highlight_on, exif_needed_info& debug_info) {
  QO_ASSERT(mode == REAR_CAMERA || mode == FRONT_CAMERA || mode == SELFIE_PHASE2);
  const float face_mean = remembered_face_mean(face, face_para);
  HDR_LOGD("UW face_mean: %f\n", face_mean);
  HDR_LOGD("LINE:%d, ", __LINE__);
  HDR_LOGD("ev0_expo_area: %f\n", statistics.ev0_expo_area);
  const Tuning selfie = merge_tuning("selfie");
  const float clip = highlight_on ? kHighlightClip : kScaleClip;
  const RangeExcess limits =
      mode == FRONT_CAMERA ? read_range_limits(selfie, "selfie") : RangeExcess{clip, clip};
  const int last_unfitted = last_unfitted_level(level_count(cli_pyr), mode);

  collapse(cli_pyr, [&](const CollapseStep& step) {
    const int i = step.index;
    expand(cli_pyr, i, mode, pyr_ev0);
    ClImage& level = step.level();
    if (mode == FRONT_CAMERA && i > last_unfitted) fit_selfie_range(level, limits);
    if (mode == FRONT_CAMERA && i == kToneLevel && !face.empty()) {
      const ClImage& evm = level_at(pyr_evm, i + 1);
      dehalo_front(level, evm, evm.to_mat(), ClImage(face_confidence(face)),
                   level_at(dehalo_refs, 0), selfie);
    }
    if (mode != REAR_CAMERA || i <= last_unfitted) return;

    fit_range_by_line(level, limits, kRearLiftPower);
    const ClImage& evm = level_at(pyr_evm, i + 1);
    if (!highlight_on && i <= step.count / 3) {
      restore_light_sources(level, i, evm, {.prints = true}, level_at(mask_pyr, i + 1));
    }
    if (i == kToneLevel && (!face.empty() || face_mean > 0)) {
      const ToneImages images(level, evm, level_at(pyr_ev0, i + 1), level_at(pyr_evp, i + 1));
      match_face_tones(level, images, face, statistics, debug_info);
    }
  });
}

}  // namespace qohdr

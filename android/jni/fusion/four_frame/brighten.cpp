/*
 * Prepares the frames for fusion: corrects the measured share of clipped highlights, brightens at
 * most one dark frame, lifts the bright frame, and sets the flags that later choose the weight
 * curves. The planes in `state` are scaled in place, while the decisions are based on thumbnails
 * and on the figures in Scene. Each step reads what earlier ones left in Scene, so their order
 * matters. Decisions that must not change between successive captures go through the face lock's
 * latch().
 */
#include <algorithm>
#include <cmath>

#include "fusion/four_frame/scene.h"
#include "fusion/stages/clipping.h"
#include "fusion/stages/lift.h"
#include "fusion/statistics/thumbnails.h"
#include "gpu/ops/levels.h"
#include "gpu/ops/pyramid.h"
#include "support/log.h"

namespace qohdr::four_frame {
namespace {

constexpr int kClipped = 250;
constexpr double kHardlyClipped = 0.01;  // a share of the reference

// Clipped areas without colour count less, as there is little to win back in them. A clipped share
// of 0.10 with 0.04 of it grey becomes 0.06, which then passes the kLittleClipped test in
// brighten_a_dark_frame().
void discount_grey_highlights(const MergeState& state, const cv::Mat& recovered, Scene& scene) {
  constexpr int kGreyTolerance = 8;
  constexpr int kOpenShadows = 41;
  // With a face and open shadows the correction applies up to a clipped share of 0.25 instead of
  // 0.15.
  const bool bright_portrait = scene.ev0_P2 >= kOpenShadows && !state.faces.empty();
  const double max_clipped = bright_portrait ? 0.25 : 0.15;
  if (scene.has_small_ev_step() && scene.ev0_expo_area < max_clipped) {
    const cv::Mat chroma = chroma_thumbnail(*state.uv_images[kM18], recovered.size());
    const float grey_area = neutral_share(recovered, chroma, kGreyTolerance);
    scene.ev0_expo_area = std::max(scene.ev0_expo_area - grey_area, 0.0f);
  }
  state.debug_info.ev0_expo_area = scene.ev0_expo_area;
  HDR_LOGD("--------ev0_dark_area: %f   ev0_exposure_area: %f  evm_10: %f  evm_18: %f",
           scene.ev0_dark_area, scene.ev0_expo_area, scene.evm_10, scene.evm_18);
}

// The darkest frame's light sources lie far below the second frame's: halves the gap.
void boost_m18(ClImage& m18, Scene& scene) {
  constexpr float kMaxGain = 2.5f;
  // Levels of 80 and 200 give a target of 140.
  const HighlightGain gain(scene.m18_b, (scene.m18_b + scene.m10_b) * 0.5f);
  HDR_LOGD("max_mul  %f   lighten_rate: %f", gain.max_mul, gain.lighten_rate);
  // A gain outside these limits leaves the frame as it is, and m18_half stays null.
  if (gain.lighten_rate > 0 && gain.lighten_rate < kMaxGain) {
    // The copy has to precede the scaling, which overwrites the plane; remove_halos() wants the
    // frame as it was.
    scene.m18_half = std::make_shared<ClImage>(ocl_reduced(m18));
    ocl_scale_sat(m18, m18, gain.lighten_rate);
  }
}

// The second frame shows the few clipped highlights dimly: exposes it for them.
void boost_m10(ClImage& m10, float m10_avg) {
  constexpr float kDimHighlights = 135;
  constexpr float kMaxGain = 1.8f;
  // A mean of 100 aims at 142. The target lies above the mean for every mean below 170, hence for
  // all that pass the kDimHighlights test.
  const HighlightGain gain(m10_avg, (m10_avg + 255) * 0.4f);
  HDR_LOGD("m10_avg: %f  max_mul  %f   lighten_rate: %f", m10_avg, gain.max_mul, gain.lighten_rate);
  if (m10_avg < kDimHighlights && gain.lighten_rate > 1 && gain.lighten_rate < kMaxGain) {
    ocl_scale_sat(m10, m10, gain.lighten_rate);
  }
}

void brighten_a_dark_frame(MergeState& state, const cv::Mat& recovered, Scene& scene,
                           Face_relate_para& face_para) {
  constexpr float kUsableLevel = 60;
  constexpr float kWideGap = 100;
  constexpr double kLittleClipped = 0.07;
  const bool wide_gap = scene.m18_b > kUsableLevel && scene.m10_b - scene.m18_b > kWideGap;
  // Only the choice of the darkest frame is latched. Once it is true the second frame is never
  // boosted, even if boost_m18() rejects its gain. The figures in Scene, such as m10_b, keep
  // describing the frames before the boost.
  if (face_para.latch(face_para.m18_boost, wide_gap)) {
    boost_m18(*state.y_images[kM18], scene);
  } else if (scene.has_small_ev_step() && scene.ev0_expo_area < kLittleClipped) {
    boost_m10(*state.y_images[kM10], region_mean(state.luma_eighth(kM10), recovered));
  }
}

// A scene has little contrast if the darkest frame recovers hardly more than the second, and the
// reference clips little. Both limits are shares of the image.
struct ContrastLimits {
  double max_gain_of_darkest;
  double max_clipped;

  bool hold_for(const Scene& scene) const {
    return scene.evm_expo_diff < max_gain_of_darkest && scene.ev0_expo_area < max_clipped;
  }
};

// Such scenes lean on the middle frames.
void judge_contrast(const cv::Mat& reference, const cv::Mat& face_mask, Scene& scene,
                    bool has_face) {
  constexpr ContrastLimits kForWideCurve = {0.005, kHardlyClipped};
  constexpr ContrastLimits kForBells = {0.01, 0.2};
  constexpr float kMaxStepForBells = 15;
  constexpr double kOverexposedFaceShare = 0.03;
  // A recovered share of 0.003 with 0.005 clipped meets both pairs of limits; with 0.15 clipped
  // only the bells remain. The two flags can hold together, and build_weight_curves() then applies
  // both.
  scene.wide_ev0_curve = kForWideCurve.hold_for(scene) && scene.has_small_ev_step();
  scene.bell_end_curves = kForBells.hold_for(scene) && scene.ev1x < kMaxStepForBells && !has_face;
  // The face is checked only where the reference is about to get the wide curve; otherwise
  // face_overexposed keeps its earlier value.
  if (scene.wide_ev0_curve && !face_mask.empty()) {
    const float face_exposured_ratio = face_share_above(reference, face_mask, kClipped);
    scene.face_overexposed = face_exposured_ratio > kOverexposedFaceShare;
    HDR_LOGD("face_exposured_ratio: %f", face_exposured_ratio);
  }
}

void lift_bright_frame(MergeState& state, const Scene& scene) {
  constexpr int kNearlyWhite = 240;
  constexpr float kFadeStart = -14;
  constexpr ContrastLimits kForGlareOfM10 = {0.001, 0.05};
  float glare = highlight_glare(state.luma_quarter(kM18));
  if (kForGlareOfM10.hold_for(scene)) {
    // The root makes small areas count: a nearly white share of 0.04 adds 0.2 to the glare.
    glare += std::sqrt(share_of(state.luma_quarter(kM10) > kNearlyWhite));
  }
  const float wanted = highlight_lift(state.luma_quarter(state.reference), glare);
  // The cap comes after the fade, so that the lift stays within kMaxLift whatever the exposure
  // step does to it.
  const Lift lift{
      std::min(fade_with_ev_step(wanted, state.ev_step, state.debug_info, kFadeStart), kMaxLift)};
  HDR_LOGD("ev1x: %f", scene.ev1x);
  HDR_LOGD("y_mul: %f   ev6_minus: %d", 1 + lift.lighten_level, 0);
  ClImage& bright = *state.y_images[kBright];
  apply_lift(lift, bright, bright, *state.uv_images[kBright], state.debug_info);
}

// Whether the second frame already holds every highlight.
bool is_m10_top_dark(const cv::Mat& m10, const Scene& scene) {
  constexpr double kTopShare = 0.05;
  constexpr float kDim = 100;
  constexpr float kUnclipped = 240;
  constexpr ContrastLimits kNothingToRecover = {1e-6, 0.1};
  const float m10_top = region_mean(m10, m10 >= top_level(m10, kTopShare));
  HDR_LOGD("m10_b: %f  ev0_expo: %f  evm_expo_diff: %f", m10_top, scene.ev0_expo_area,
           scene.evm_expo_diff);
  // A brightest twentieth that averages 90 is enough if under 1 % of the reference is clipped. At
  // 200, the darkest frame must also recover practically nothing more than the second.
  return (m10_top < kDim && scene.ev0_expo_area < kHardlyClipped) ||
         (m10_top < kUnclipped && kNothingToRecover.hold_for(scene));
}

}  // namespace

void brighten_before_fusion(MergeState& state, Scene& scene, Face_relate_para& face_para) {
  const cv::Mat& reference = state.luma_eighth(state.reference);
  const cv::Mat recovered = recovered_highlights(reference, state.luma_eighth(kM18), kClipped);
  discount_grey_highlights(state, recovered, scene);
  brighten_a_dark_frame(state, recovered, scene, face_para);

  // Has to be set before the three calls below, since ContrastLimits::hold_for() reads it. Clipped
  // shares of 0.012 and 0.004 give 0.008: too much for the wide curve, little enough for the
  // bells.
  scene.evm_expo_diff =
      face_para.latch(face_para.evm_expo_diff, std::abs(scene.evm_10 - scene.evm_18));
  judge_contrast(reference, state.faces.mask, scene, face_para.face_area > 0);
  lift_bright_frame(state, scene);

  scene.m10_top_dark =
      face_para.latch(face_para.m10_top_dark, is_m10_top_dark(state.luma_eighth(kM10), scene));
  // Latched last: the decisions above use this capture's own shares, while the fusion and all that
  // follows see the locked ones.
  scene.ev0_dark_area = face_para.latch(face_para.ev0_dark_area, scene.ev0_dark_area);
  scene.ev0_expo_area = face_para.latch(face_para.ev0_expo_area, scene.ev0_expo_area);
  scene.face_overexposed = face_para.latch(face_para.face_overexposed, scene.face_overexposed);
}

}  // namespace qohdr::four_frame

/*
 * Turns the tones measured on one level into a piecewise line and applies it, for drivers that
 * collapse in two passes. measure_extremes() starts a fresh ToneTargets with the dark and bright
 * anchors, measure_middle() adds the third, and fit_targets() needs all three. Answers that go
 * through the face lock's latch may come from an earlier call, so callers must use what is
 * returned and not repeat the test themselves.
 */
#include "fusion/collapse/two_pass_steps.h"

#include <algorithm>

#include "fusion/collapse/level_steps.h"
#include "fusion/statistics/tone_fit.h"
#include "support/log.h"

namespace qohdr {
namespace {

// The two darkest exposures clip alike, and the reference not much.
bool clips_little(const Pass& pass) {
  return pass.face_para.evm_expo_diff < 0.001 && pass.statistics.ev0_expo_area < 0.08;
}

// With the darker exposure at 225 and the reference at 250, more than 20 above it, the answer is
// 225, and `cap` is not consulted. With 200 and 240 and a fused mean of 230, the average of 220
// beats the lower bound of 210. The cap comes last, so it wins over that bound.
float eased_bright_target(RegionMeans bright, float ev_m10_bright, float cap) {
  constexpr float kBrightEnough = 220;
  constexpr float kMargin = 20;
  if (ev_m10_bright > kBrightEnough && bright.ev0 > ev_m10_bright + kMargin) return ev_m10_bright;
  return std::min(std::max((bright.ev0 + ev_m10_bright) / 2, bright.fused - kMargin), cap);
}

}  // namespace

FirstPassSettings scene_settings(const Pass& pass) {
  // A copy, because the pass's statistics are shared by the other steps and must keep their face
  // flag.
  ExposureStatistics scene = pass.statistics;
  scene.face_overexposed = false;
  return {pass.face_para, scene};
}

RangeExcess second_pass_excess(RangeExcess measured, int step, Face_relate_para& face_para) {
  constexpr float kLimit = 0.05f;
  // The limit comes before the latch, so the value offered to the lock is already limited.
  return latch_range(face_para, face_para.lock_scales2, step, limited(measured, kLimit, kLimit));
}

ToneTargets measure_extremes(const ToneImages& images, const cv::Mat& ev_m10) {
  ToneTargets targets;
  targets.dark = images.dark_anchor();
  // This call also fills `ev_m10_bright`, which measure_targets() reads afterwards.
  targets.bright = images.bright_anchor(ev_m10, targets.ev_m10_bright);
  HDR_LOGD("ev0_bright: %f   ev_m10_bright: %f   final_bright: %f\n", targets.bright.ev0,
           targets.ev_m10_bright, targets.bright.fused);
  return targets;
}

void measure_middle(const Pass& pass, const ToneImages& images, bool by_face,
                    ToneTargets& targets) {
  constexpr float kFloorForBrightenedFace = 0.8f;
  const auto scene_mid = [&](Face_relate_para& para) {
    return calc_mid_tone_adjust(images.ev0, images.fused, para, false, 1, pass.statistics.first_ev);
  };
  targets.mid = by_face ? with_face_pull(images.face_anchor(pass.face, pass.face_para).means,
                                         pass.face, pass.face_para, scene_mid)
                        : scene_mid(pass.face_para);
  // A face at 120 in the reference and 140 in the fusion must be darkened, which takes a line
  // flatter than 1. Otherwise the floor keeps its default of 1.
  if (by_face && targets.mid.ev0 < targets.mid.fused) targets.mid_floor = kFloorForBrightenedFace;
}

ToneTargets measure_targets(const Pass& pass, const ToneImages& images, const cv::Mat& ev_m10,
                            bool by_face, float bright_cap) {
  constexpr float kFloorForEasedHighlights = 0.8f;
  ToneTargets targets = measure_extremes(images, ev_m10);
  if (clips_little(pass)) {
    targets.bright.ev0 = eased_bright_target(targets.bright, targets.ev_m10_bright, bright_cap);
    targets.bright_floor = kFloorForEasedHighlights;
  }
  measure_middle(pass, images, by_face, targets);
  return targets;
}

bool latch_dark_override(const Pass& pass, RegionMeans dark) {
  constexpr float kDeepShadow = 15;
  constexpr double kDarkScene = 0.1;
  Face_relate_para& face_para = pass.face_para;
  // A mean of exactly 15 is not deep enough, while a dark share of exactly 0.1 counts.
  return face_para.latch(face_para.lock_dark_override,
                         dark.ev0 < kDeepShadow && pass.statistics.ev0_dark_area >= kDarkScene &&
                             !face_para.use_mid_band && face_para.face_area <= 0);
}

void keep_fused_shadows(ToneAnchors& anchors) {
  // A target equal to the fused mean puts the anchor on the identity: 20 maps to 20 and 90 to 90.
  // The bright anchor is left alone, so highlights are still matched.
  anchors.dark.ev0 = anchors.dark.fused;
  anchors.mid.ev0 = anchors.mid.fused;
}

PiecewiseLine fit_targets(const Pass& pass, const ToneTargets& targets, bool& use_PWL) {
  HDR_LOGD("-----------ev0_hist_clip---------: %f\n", pass.statistics.ev0_hist_clip);
  return fit_tone_lines(pass.face_para, use_PWL, targets, targets.mid_floor, targets.bright_floor);
}

void apply_tones(const Pass& pass, ClImage& level, const ToneImages& images,
                 const PiecewiseLine& curve, bool use_PWL) {
  if (use_PWL) {
    HDR_LOGD("lighten begin:PWL\n");
    ocl_PWL_lighten(level, curve);
  } else {
    lighten_linearly(level, images);
  }
  // Recorded on both paths: after a plain gain the noted lines were not applied, and `use_PWL`
  // tells which case it was.
  record_tone_lines(pass.debug_info, pass.is_second, use_PWL, curve);
}

void log_tone_lines(const PiecewiseLine& curve, bool use_PWL) {
  HDR_LOGD("LINE %f:%f %f:%f is_use_PWL: %d\n", curve.line1.slope, curve.line1.intercept,
           curve.line2.slope, curve.line2.intercept, use_PWL);
}

void print_tone_lines(const PiecewiseLine& curve, bool use_PWL) {
  HDR_PRINT("LINE %f:%f %f:%f is_use_PWL: %d\n", curve.line1.slope, curve.line1.intercept,
            curve.line2.slope, curve.line2.intercept, use_PWL);
  HDR_PRINT("LINE_0  %f:%f\n", curve.line0.slope, curve.line0.intercept);
}

}  // namespace qohdr

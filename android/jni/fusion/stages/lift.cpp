/*
 * Measures how much a frame should be brightened and then brightens it. plan_lift() takes the
 * larger of the highlight and shadow demands, weakens and caps it, adds a term for underexposed
 * frames, and splits the sum into a plain gain and an extra strength. apply_lift() later carries
 * out both parts on luma but only the gain on chroma.
 */
#include "fusion/stages/lift.h"

#include <algorithm>
#include <cmath>

#include "fusion/curves/lighten.h"
#include "fusion/statistics/thumbnails.h"
#include "gpu/ops/levels.h"
#include "image/clipped.h"
#include "support/log.h"

namespace qohdr {
namespace {

// 1 up to `knee`, then a Gaussian flank.
float fall_above(float value, float knee) {
  // The flank is 0.37 at 36 above the knee and 0.02 at 72.
  constexpr double kWidth = 36;
  const float excess = std::max(value - knee, 0.0f);
  return std::exp(-(excess * excess) / kWidth / kWidth);
}

// A frame that came out dark although there was light enough.
float underexposure_lift(const cv::Mat& frame, float lux_index) {
  constexpr float kDarkMean = 60;
  constexpr float kBrightSceneLuxIndex = 75;
  return fall_above(mean_of_unclipped(frame), kDarkMean) *
         fall_above(lux_index, kBrightSceneLuxIndex);
}

// A total of 0.7 gives a gain part of 0.5 and an extra of 0.2; at 0.53 the extra of 0.03 is
// dropped.
Lift split_at_max_lift(float total) {
  constexpr double kMinUsefulExtra = 0.05;
  const float extra = total - kMaxLift;
  return {std::min(total, kMaxLift), extra < kMinUsefulExtra ? 0 : extra};
}

}  // namespace

float real_ev_response(float ev) {
  constexpr float kLinearFrom = 24;
  // Both branches give 12 at 24, since sqrt(24 * 12 + 36) - 6 = 12, so the curve has no jump. The
  // negated test also sends NaN down the linear branch.
  if (!(std::abs(ev) < kLinearFrom)) return ev * 0.5f;
  return std::copysign(std::sqrt(std::abs(ev) * 12 + 36) - 6, ev);
}

float highlight_glare(const cv::Mat& darkest) {
  constexpr int kNearlyWhite = 220;
  return std::pow(share_of(darkest > kNearlyWhite), 0.7);
}

float highlight_lift(const cv::Mat& reference, float glare) {
  return std::exp(-10 * glare) *
         static_cast<float>(std::sqrt(share_of(reference >= kClippedLevel)));
}

float dark_lift(const cv::Mat& bright_frame, float lux_index) {
  constexpr int kShadow = 68;
  constexpr float kMaxDarkLift = 0.35f;
  if (!(lux_index > 0)) return 0;
  return std::min<float>(kMaxDarkLift,
                         std::sqrt(double{lux_index}) * share_of(bright_frame < kShadow) * 0.04);
}

// With the default start, a response of -15 keeps a fifth of the lift. kUnmeasuredEv gives about
// -10.6, just above the start, so an unmeasured step leaves the lift whole.
float fade_with_ev_step(float lift, float ev_step, exif_needed_info& debug_info, float fade_start) {
  constexpr float kFadeLength = 5;
  const float response = real_ev_response(ev_step);
  debug_info.ev1x = -response;
  const float depth = fade_start - response;
  return depth > 0 && depth < kFadeLength ? lift * (1 - depth / kFadeLength) : lift;
}

Lift plan_lift(const LiftScene& scene, exif_needed_info& debug_info) {
  constexpr float kMaxExtraWideFaceLift = 0.4f;
  const bool use_lux = scene.lux_index > 0 && scene.camera_id >= REAR_CAMERA1;
  const bool extra_wide = scene.camera_id == REAR_EXTRA_WIDE;

  const float glare = highlight_glare(scene.darkest);
  const float for_highlights = highlight_lift(scene.reference, glare);
  const float for_shadows = use_lux ? dark_lift(scene.shadows, scene.lux_index) : 0;
  float amount = std::max(for_highlights, for_shadows);
  amount = extra_wide ? amount * 0.5f : fade_with_ev_step(amount, scene.ev_step, debug_info);
  // The cap comes before the underexposure term, so only that term can push the sum past kMaxLift
  // and produce a lighten_extra.
  amount = std::min(amount, extra_wide && scene.has_face ? kMaxExtraWideFaceLift : kMaxLift);
  if (use_lux) amount += underexposure_lift(scene.brightness, scene.lux_index);

  Lift lift = split_at_max_lift(amount);
  // Zeroed after the split, so the lost gain does not move into lighten_extra.
  if (!scene.allow_gain) lift.lighten_level = 0;
  HDR_LOGD("lighten %f %f %f %f %f %f", lift.lighten_level, for_highlights, for_shadows,
           lift.lighten_extra, scene.lux_index, glare);
  return lift;
}

void apply_lift(const Lift& lift, const ClImage& y, ClImage& lifted_y, ClImage& uv,
                exif_needed_info& debug_info) {
  constexpr double kRedShare = 0.9;  // of the lift, so that skin does not turn orange
  const float y_gain = 1 + lift.lighten_level;
  debug_info.y_mul = y_gain;
  ocl_scale_sat(y, lifted_y, y_gain);
  ocl_scale_uv_sat(uv, uv, y_gain, lift.lighten_level * kRedShare + 1);
  if (lift.lighten_extra > 0) lighten(lifted_y, lifted_y, lift.lighten_extra);
}

float lifted_detail_scale(float gain, float lighten_extra) {
  return std::sqrt(1 / (gain + (lighten_extra + 1) * 0.5f));
}

}  // namespace qohdr

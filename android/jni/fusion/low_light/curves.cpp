#include "fusion/curves/curve_tuning.h"
#include "fusion/curves/merge_tuning.h"
#include "fusion/low_light/stages.h"
#include "fusion/stages/weight_curves.h"
#include "support/log.h"

namespace qohdr::low_light {
namespace {

Curves built_in_curves(float weight_mean, bool two_darker) {
  const WeightCurves rear = rear_weight_curves(weight_mean);
  Curves curves{rear.W_BRIGHT, rear.W_CENTRE, rear.W_DARK, rear.W_UV_A};
  // The third frame is then no bright frame, and its shadows are nothing to prefer.
  if (two_darker) curves.y_lut2 = floored(bell_curve(128, kSpreadOfSigma36));
  return curves;
}

// Beside two darker, noisier frames the reference counts over nearly its whole range. If next to
// nothing of it is clipped, they count only at the very ends.
Curves trusting_the_reference(Curves curves, float ev0_exposure_area) {
  constexpr double kHardlyClipped = 0.006;
  HDR_LOGD("---------ev0 re-lut--------  ");
  curves.y_lut1 = floored(stepped_plateau_curve(30, 220));
  if (ev0_exposure_area >= kHardlyClipped) return curves;
  for (size_t level = 0; level < curves.y_lut1.size(); ++level) {
    curves.y_lut0[level] *= 1 - curves.y_lut1[level];
    curves.y_lut2[level] *= 1 - curves.y_lut1[level];
  }
  return curves;
}

// The curves that the section names, each key that it leaves out at the shipped value; a curve
// that it leaves out keeps the built-in one.
Curves tuned_curves(const Tuning& section, Curves curves) {
  const auto load = [&](const char* key, const NamedCurve& shipped, CurveTable& table) {
    tune_table(section, key, shipped, table, "lowlight");
  };
  load("y_lut0", {148, 36, "rightmax"}, curves.y_lut0);
  load("y_lut1", {128, 36, "normal"}, curves.y_lut1);
  load("y_lut2", {108, 36, "leftmax"}, curves.y_lut2);
  load("uv_lut0", {76, 64, "normal"}, curves.uv_lut0);
  return curves;
}

}  // namespace

std::optional<Tuning> tuned_section(const HdrImplementArgs& hdrargs) {
  if (!tuning_config() || hdrargs.meta.config.hdr_type != QOAI_HDR_LOWLIGHT) return std::nullopt;
  HDR_LOG_HERE();
  return merge_tuning("low_light");
}

Curves build_weight_curves(const HdrImplementArgs& hdrargs, const ExposureReports& exposures,
                           float ev0_exposure_area) {
  constexpr double kModeratelyClipped = 0.2;
  const bool two_darker = two_frames_are_darker(exposures);
  const Curves built_in = built_in_curves(hdrargs.weight_mean, two_darker);
  if (ev0_exposure_area < kModeratelyClipped && two_darker) {
    return trusting_the_reference(built_in, ev0_exposure_area);
  }
  const std::optional<Tuning> section = tuned_section(hdrargs);
  return section ? tuned_curves(*section, built_in) : built_in;
}

}  // namespace qohdr::low_light

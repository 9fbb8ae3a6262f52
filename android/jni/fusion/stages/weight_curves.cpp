/*
 * Builds the weight curves for the front camera, the rear camera and flash captures, each from a
 * pivot level and a spread. The flash set is the rear set with two curves replaced, so a change to
 * the rear curves reaches flash captures too.
 */
#include "fusion/stages/weight_curves.h"

#include "support/log.h"

namespace qohdr {
namespace {

// The brighter the flash capture's bright frame, the earlier its weight falls off.
float flash_dark_pivot(int ev_pos_value) {
  if (ev_pos_value == 1) return 90;
  if (ev_pos_value == 2) return 64;
  HDR_LOG_HERE();
  // This is the pivot of the rear set, so for any other value W_DARK equals the rear one.
  return 108;
}

}  // namespace

WeightCurves front_weight_curves() {
  // W_BRIGHT goes without a floor here, unlike in the rear set.
  return {.W_BRIGHT = rising_curve(108, kSpreadOfSigma36),
          .W_UPPER = bell_curve(148, kSpreadOfSigma36),
          .W_CENTRE = floored(bell_curve(128, kSpreadOfSigma36)),
          .W_DARK = floored(falling_curve(148, kSpreadOfSigma36)),
          .W_UV_A = floored(falling_curve(198, kSpreadOfSigma20)),
          .W_UV_B = floored(rising_curve(96, kSpreadOfSigma36))};
}

WeightCurves rear_weight_curves(float weight_mean) {
  return {.W_BRIGHT = floored(rising_curve(148, kSpreadOfSigma36)),
          .W_UPPER = bell_curve(148, kSpreadOfSigma36),
          .W_CENTRE = floored(bell_curve(weight_mean, kSpreadOfSigma36)),
          .W_DARK = floored(falling_curve(108, kSpreadOfSigma36)),
          .W_UV_A = floored(bell_curve(76, kSpreadOfSigma64)),
          .W_UV_B = floored(bell_curve(128, kSpreadOfSigma36))};
}

WeightCurves flash_weight_curves(const HdrImplementArgs& hdrargs) {
  WeightCurves curves = rear_weight_curves(hdrargs.weight_mean);
  curves.W_DARK = floored(falling_curve(flash_dark_pivot(hdrargs.ev_pos_value), kSpreadOfSigma36));
  curves.W_UV_B = floored(bell_curve(128, kSpreadOfSigma64));
  return curves;
}

}  // namespace qohdr

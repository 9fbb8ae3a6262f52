/*
 * Holds the fixed sharpening and range settings of the simpler drivers, one set for each merge
 * type they share.
 */
#include "fusion/collapse/plain_modes.h"

#include "support/check.h"

namespace qohdr {

PlainMode plain_mode(MergeType mode) {
  switch (mode) {
    case REAR_CAMERA:
      return {.sharpened_level = 0, .detail_gain = 1.2f, .range_limit = 0.05f, .lift_power = 0.7};
    case FRONT_CAMERA:
      return {.sharpened_level = 1, .detail_gain = 1.1f, .range_limit = 0.02f, .lift_power = 0.5};
    case SELFIE_PHASE2:
      return {.sharpened_level = 0, .detail_gain = 1.1f, .range_limit = 0, .lift_power = 1};
    case BOKEH_CAMERA:
      // With a gain of 1, gain_at() returns 1 for every level, so the choice of sharpened level
      // has no effect here.
      return {.sharpened_level = 0, .detail_gain = 1, .range_limit = 0.05f, .lift_power = 0.5};
    default:
      QO_FAIL("a merge type without plain settings");
  }
}

}  // namespace qohdr

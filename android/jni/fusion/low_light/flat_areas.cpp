#include "fusion/low_light/flat_areas.h"

#include "gpu/ops/flat_areas.h"

namespace qohdr::low_light {

SharedImage lifted_detail_gain(const ClImage& level1, const ClImage& level2) {
  // Texture counts as a contrast against the light around it, floored so that black is none; a
  // contrast of 1/80 halves the damping. Above the shadows the curve lifts less, and the fine
  // texture that the damping would take with the noise counts for more: the damping fades out
  // between the lights of 40 and 80 grey levels.
  return ocl_flat_shadow_gain(level1, level2,
                              {.light_floor = 40,
                               .textured_from = 1.0f / 80,
                               .flat_gain = 0.15f,
                               .shadows_end = 40,
                               .mid_tones = 80});
}

}  // namespace qohdr::low_light

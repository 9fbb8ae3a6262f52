/*
 * Measures the detail of level 1 against level 2 into a temporary float map, from which a second
 * kernel, together with the light of level 1, derives the 8-bit gain.
 */
#include "gpu/ops/flat_areas.h"

#include "gpu/launch.h"

namespace qohdr {

SharedImage ocl_flat_shadow_gain(const ClImage& level1, const ClImage& level2,
                                 const FlatShadowDamping& damping) {
  QO_ASSERT(have_type(CV_8UC1, level1, level2));
  // Level 2 must be half of level 1, rounded up: a width of 1023 needs 512, not 511.
  QO_ASSERT(level2.width == (level1.width + 1) / 2 && level2.height == (level1.height + 1) / 2);
  QO_ASSERT(damping.light_floor > 0 && damping.textured_from > 0 &&
            damping.shadows_end < damping.mid_tones);
  ClImage power(level1.dims(), CV_32FC1);
  launch("kernel_level_detail_power", spans(level1), level1, level2, level2.width, level2.height,
         power, level1.dims());
  const SharedImage gain = make_cli_like(level1);
  launch("kernel_flat_shadow_gain", spans(level1), level1, power, damping.light_floor,
         damping.textured_from, damping.flat_gain, damping.shadows_end, damping.mid_tones, *gain,
         level1.dims());
  return gain;
}

}  // namespace qohdr

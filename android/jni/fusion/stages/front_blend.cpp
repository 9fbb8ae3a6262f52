#include "fusion/stages/front_blend.h"

#include <algorithm>
#include <cmath>

#include "fusion/stages/pyramid_blend.h"
#include "gpu/ops/levels.h"
#include "gpu/ops/weighted_add.h"
#include "support/log.h"

namespace qohdr {
namespace {

constexpr int kWeightLevel = 2;
constexpr int kLastDampedLevel = 3;

CurveTable front_ramp() {
  return floored(tabulate([](int level) { return 1 - 0.02f * std::max(level - 205, 0); }));
}

CurveTable front_fall() { return floored(falling_curve(158, 36 * 36)); }

}  // namespace

FrontBlend blend_front_frames(const MergeState& state, const SharedImages& weights,
                              const FrameLuts& luts, float lighten_level) {
  const SharedImages& y = state.y_images;
  const SharedImage lifted = make_cli_like(*y[2]);
  ocl_scale_sat(*y[2], *lifted, 1 + lighten_level);
  const SharedPyramids pyramids = gaussian_pyramids({y[0], y[1], lifted}, state.pyr_levels);
  const SharedPyramids weight_pyramids =
      gaussian_pyramids(weights, state.pyr_levels - kWeightLevel);

  HDR_PRINT("-------Begin front camera pyr -------\n");
  const ClImage W_FRONT_RAMP = make_lut(front_ramp());
  const ClImage W_FRONT_FALL = make_lut(front_fall());
  const float scale_low = std::sqrt(1 / (lighten_level + 1));
  const auto blend_level = [&](int level, ClImage& fused) {
    const float scale = level <= kLastDampedLevel ? scale_low : 1;
    if (level < kWeightLevel) {
      ocl_Laplace_weighted_add_3s_front(level, pyramids, fused, luts, W_FRONT_RAMP, W_FRONT_FALL,
                                        scale);
    } else {
      ocl_Laplace_weighted_add_3s_front_uplayer(level, pyramids, fused, luts, W_FRONT_RAMP,
                                                W_FRONT_FALL, weight_pyramids, kWeightLevel, scale);
    }
  };
  return {blend_levels(pyramids[0], 0, blend_level),
          {pyramids[0][1], pyramids[1][1], std::make_shared<ClImage>(ocl_reduced(*y[2]))},
          pyramids[0]};
}

}  // namespace qohdr

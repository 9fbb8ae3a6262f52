#include "fusion/stages/front_blend.h"

#include <algorithm>
#include <cmath>

#include "fusion/stages/pyramid_blend.h"
#include "gpu/ops/filters.h"
#include "gpu/ops/levels.h"
#include "gpu/ops/weight_maps.h"
#include "gpu/ops/weighted_add.h"
#include "support/check.h"
#include "support/log.h"

namespace qohdr {
namespace {

constexpr int kWeightLevel = 2;
constexpr int kLastDampedLevel = 3;

CurveTable front_ramp() {
  return floored(tabulate([](int level) { return 1 - 0.02f * std::max(level - 205, 0); }));
}

CurveTable front_fall() { return floored(falling_curve(158, 36 * 36)); }

// For each pixel of `reference`: 255 where its level, lifted by `gain` for the blend, stays below
// white, falling smoothly to 0 as the lift carries it there.
SharedImage below_white_when_lifted(const ClImage& reference, float gain) {
  constexpr float kFallFrom = 235;  // lifted levels
  cv::Mat_<uchar> trust(1, 256);
  for (int level = 0; level < 256; ++level) {
    const float t = std::clamp((level * gain - kFallFrom) / (255 - kFallFrom), 0.0f, 1.0f);
    trust(level) = cv::saturate_cast<uchar>(255 * (1 - t * t * (3 - 2 * t)));
  }
  SharedImage mask = make_cli_like(reference);
  ocl_LUT_8UC1(reference, ClImage(trust), *mask);
  return mask;
}

// Each frame spills its own light across a dark edge against a bright background, so each puts
// the edge in a slightly different place, and blending them draws a bright rim along it. The
// brighter frames are weighed instead by their brightest pixel within about 12 pixels, at a
// quarter of their size: the background then keeps their weights right up to the edge, where the
// darkest frame, which spills least, shows it. That frame keeps its own pixels, so that a dark
// thing that moved through it alone stays too dark to be trusted where the others are bright.
//
// The reference is weighed by its level as it came, but it is blended lifted by `gain`: where the
// lift carries it to white it holds nothing but white, and is trusted no more than a clipped frame.
// Trusted there, its weight, blurred across the coarser levels from a dark thing that it shows
// well, would lay its flat white over the sky around that thing: a glow along the edge.
SharedImages weigh_by_brightest_nearby(const MergeState& state, const SharedImages& quarters,
                                       const SharedImages& masks, const FrameLuts& luts,
                                       float gain) {
  SharedImages levels = {quarters[0]};
  for (size_t k = 1; k < quarters.size(); ++k) levels.push_back(ocl_max_filter7(*quarters[k]));
  SharedImages trusted = masks;
  trusted.resize(levels.size());
  QO_ASSERT(trusted.back() == nullptr);  // the reference has no dark mask of its own
  trusted.back() = below_white_when_lifted(*levels.back(), gain);
  return oclGetWeight_3s_mask_step(levels, trusted, {}, luts, state.uv_images, 1);
}

}  // namespace

FrontBlend blend_front_frames(const MergeState& state, const SharedImages& masks,
                              const FrameLuts& luts, float lighten_level) {
  QO_ASSERT(state.pyr_levels >= kWeightLevel);
  const SharedImages& y = state.y_images;
  const SharedImage lifted = make_cli_like(*y[2]);
  ocl_scale_sat(*y[2], *lifted, 1 + lighten_level);
  const SharedPyramids pyramids = gaussian_pyramids({y[0], y[1], lifted}, state.pyr_levels);
  // The reference is weighed as it came, not as it is lifted for the blend.
  const SharedImage reference_half = std::make_shared<ClImage>(ocl_reduced(*y[2]));
  const SharedImages weights =
      weigh_by_brightest_nearby(state,
                                {pyramids[0][kWeightLevel], pyramids[1][kWeightLevel],
                                 std::make_shared<ClImage>(ocl_reduced(*reference_half))},
                                masks, luts, 1 + lighten_level);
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
          {pyramids[0][1], pyramids[1][1], reference_half},
          pyramids[0],
          weights};
}

}  // namespace qohdr

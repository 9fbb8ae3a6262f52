#include "fusion/selfie/brightness_match.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "fusion/curves/curve_table.h"
#include "fusion/curves/tone_lut.h"
#include "gpu/ops/arithmetic.h"
#include "gpu/ops/filters.h"
#include "gpu/ops/levels.h"
#include "gpu/ops/pyramid.h"

namespace qohdr::selfie {
namespace {

// The fused level from which a bright part near where the reference is burnt out is left as it was.
constexpr float kLeftFrom = 190;

// A smooth step from 0 at `from` to 1 at `to`.
CurveTable smooth_step(float from, float to) {
  return tabulate([=](int level) { return smooth_ramp(from, to, static_cast<float>(level)); });
}

// Spreads `share` over about `reach` of the picture's shorter side, by taking it down a pyramid and
// back up: each level down and up widens the blur by about as much again.
ClImage spread(const ClImage& share, float reach) {
  constexpr float kBlurOfOneLevel = 0.82f;  // in pixels of the level's scale, down and up together
  const cv::Size dims = share.dims();
  const float radius = reach * static_cast<float>(std::min(dims.width, dims.height));
  const long levels = std::lround(std::log2(std::max(radius / kBlurOfOneLevel, 1.0f)));
  std::vector<ClImage> pyramid;
  pyramid.push_back(share.clone());
  while (std::cmp_less(pyramid.size(), levels + 1) &&
         std::min(pyramid.back().width, pyramid.back().height) > 1) {
    pyramid.push_back(ocl_reduced(pyramid.back()));
  }
  for (size_t level = pyramid.size() - 1; level > 0; --level) {
    oclPyrUp(pyramid[level], pyramid[level - 1]);
  }
  return std::move(pyramid.front());
}

// Where the match leaves the fused picture as it was. The reference is read by its brightest pixel
// within about 12 pixels, so that its own spill across a dark edge leaves no lifted band along the
// sky's side of it, and what is burnt out is then spread over a large part of the picture. Left as
// it was, it would rise from nothing to all over the few levels in which the reference burns out,
// where the blend hands the sky to the darker frames and the fused level hardly rises: the lift
// withdrawn there would leave the brighter part of the scene darker than the duller one. Spread, it
// becomes a gentle shading, slower than the tone's own rise. It is spread over the bright parts
// alone, as the share of them around a pixel that is burnt out: spread over all, it would be
// thinned by the dark leaves of a tree, and the sky between them lifted paler than the open sky
// around. A dark thing in there is still lifted by its own level, and the share rises smoothly with
// it. With the level it rises up to kLeftFrom from as far below as the match's `lift` there asks: a
// share that rose faster would carry a darker pixel, lifted, above a brighter one left as it was. A
// smooth step rises at most 1.5 times as fast as a straight one, so its width must exceed 1.5 times
// the lift.
ClImage unmatched_share(const ClImage& reference, const ClImage& fused, float lift) {
  constexpr int kPassesOf3x3 = 12;  // about 25 x 25
  constexpr float kLeastRise = 50;  // grey levels over which the share rises
  constexpr float kRisePerLift = 1.6f;
  constexpr float kReach = 0.06f;  // of the shorter side
  ClImage nearby(reference.dims(), reference.type), between(reference.dims(), reference.type);
  ocl_max_filter3(reference, nearby);
  for (int pass = 1; pass < kPassesOf3x3; ++pass) {
    std::swap(nearby, between);
    ocl_max_filter3(between, nearby);
  }
  ClImage burnt(fused.dims(), kHalf);
  ocl_LUT_half(nearby, burnt, make_lut(smooth_step(245, 255)));
  const float rise = std::max(kLeastRise, kRisePerLift * lift);
  ClImage bright(fused.dims(), kHalf);
  ocl_LUT_half(fused, bright, make_lut(smooth_step(kLeftFrom - rise, kLeftFrom)));
  ocl_mul(burnt, bright, burnt);
  burnt = spread(burnt, kReach);
  ocl_divide(burnt, spread(bright, kReach), burnt);
  ocl_mul(burnt, bright, burnt);
  return burnt;
}

}  // namespace

void apply_match_leaving_burnt_sky(const LinearMatch& match, const ClImage& reference,
                                   ClImage& fused, float max_mul) {
  ClImage matched = fused.clone();
  match.apply_rolling_off(matched, max_mul);
  const float lift = std::min(match.linear_mul, max_mul) * kLeftFrom - match.linear_minus;
  const ClImage kept = unmatched_share(reference, fused, lift);
  ocl_alpha_blending(fused, matched, kept, fused);
}

}  // namespace qohdr::selfie

// Sub-pixel minimum of a cost sampled at whole pixels.
#pragma once

#include <algorithm>
#include <limits>

namespace qohdr {

// Where the parabola through three costs a pixel apart is lowest, in pixels from the middle one.
// The parabola tells only between the outer two, so its vertex is held to them. It has no lowest
// point when it opens downwards or is flat, and is not known when a cost is missing (the largest
// float): the middle pixel then stands.
inline float parabola_vertex(float before, float at, float after) {
  constexpr float kMissing = std::numeric_limits<float>::max();
  if (before == kMissing || at == kMissing || after == kMissing) return 0;
  const float curvature = before + after - 2 * at;
  if (!(curvature > 0)) return 0;
  return std::clamp(0.5f * (before - after) / curvature, -1.f, 1.f);
}

}  // namespace qohdr

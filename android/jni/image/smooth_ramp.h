// The smooth step from 0 to 1 by which a measure hands over from one treatment to another.
#pragma once

#include <algorithm>

namespace qohdr {

// 0 up to `from`, 1 from `to` on, and smooth between them, as the fusion's kernels ramp.
inline float smooth_ramp(float from, float to, float x) {
  const float t = std::clamp((x - from) / (to - from), 0.0f, 1.0f);
  return t * t * (3 - 2 * t);
}

}  // namespace qohdr

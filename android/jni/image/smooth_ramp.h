// The steps from 0 to 1 by which a measure hands over from one treatment to another.
#pragma once

#include <algorithm>

namespace qohdr {

// 0 up to `from`, 1 from `to` on, and straight between them.
inline float linear_ramp(float from, float to, float x) {
  return std::clamp((x - from) / (to - from), 0.0f, 1.0f);
}

// 0 up to `from`, 1 from `to` on, and smooth between them, as the fusion's kernels ramp.
inline float smooth_ramp(float from, float to, float x) {
  const float t = linear_ramp(from, to, x);
  return t * t * (3 - 2 * t);
}

}  // namespace qohdr

#pragma once

#include <algorithm>

namespace qohdr {

// How far the brightest of a pixel's blue, green and red lies above its luma, for its chroma
// (`u`, `v`) taken about 0.
inline float chroma_peak(float u, float v) {
  return std::max({1.773f * u, -0.344f * u - 0.714f * v, 1.403f * v});
}

}  // namespace qohdr

#pragma once

#include <algorithm>
#include <array>
#include <limits>
#include <span>

namespace vexa::ops {

// Folds the values in four interleaved lanes, as one vector register does, and then the rest.
template <typename Combine>
float LaneReduce(std::span<const float> values, float neutral, Combine combine) {
  std::array<float, 4> lanes = {neutral, neutral, neutral, neutral};
  size_t i = 0;
  for (; i + lanes.size() <= values.size(); i += lanes.size()) {
    for (size_t lane = 0; lane < lanes.size(); ++lane) {
      lanes[lane] = combine(lanes[lane], values[i + lane]);
    }
  }
  float result = neutral;
  for (float lane : lanes) result = combine(result, lane);
  for (float value : values.subspan(i)) result = combine(result, value);
  return result;
}

inline float LaneSum(std::span<const float> values) {
  return LaneReduce(values, 0, [](float a, float b) { return a + b; });
}

// Never below the lowest finite float.
inline float LaneMax(std::span<const float> values) {
  return LaneReduce(values, std::numeric_limits<float>::lowest(),
                    [](float a, float b) { return std::max(a, b); });
}

}  // namespace vexa::ops

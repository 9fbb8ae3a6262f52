/*
 * Computes the 256-entry tables that weigh or remap 8-bit levels. The bell, rising and falling
 * curves are all plateaus, with nodes that coincide or lie at infinity, so a change to the plateau
 * reaches all three. Scaling and flooring work on a copy and return it, while the bridging writes
 * into the caller's table.
 */
#include "fusion/curves/curve_table.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

#include "support/check.h"

namespace qohdr {
namespace {

// As a plateau's node, it gives a side without a flank, as no level lies beyond it.
constexpr float kInfinity = std::numeric_limits<float>::infinity();

// With a spread of 1296, a distance of 36 gives exp(-1), about 0.37.
float flank(float distance, float spread) { return std::exp(-(distance * distance) / spread); }

}  // namespace

void bridge_in_straight_lines(const std::vector<int>& levels, const std::vector<double>& values,
                              CurveTable& curve) {
  QO_ASSERT(!levels.empty() && levels.size() == values.size());
  // Checking the two ends is enough, because the next line makes sure that the levels rise.
  QO_ASSERT(levels.front() >= 0 && levels.back() < std::ssize(curve));
  QO_ASSERT(std::ranges::adjacent_find(levels, std::greater_equal()) == levels.end());
  for (size_t i = 0; i + 1 < levels.size(); ++i) {
    const int from = levels[i], to = levels[i + 1];
    // Stops short of `to`, which the next segment writes, or the line after the loop for the last
    // level. From 1 at level 64 to 3 at level 192, level 128 gets 1 + 0.5 * 2 = 2.
    for (int level = from; level < to; ++level) {
      const double t = static_cast<double>(level - from) / (to - from);
      curve[level] = static_cast<float>(values[i] + t * (values[i + 1] - values[i]));
    }
  }
  curve[levels.back()] = static_cast<float>(values.back());
}

CurveTable plateau_curve(float left, float right, float left_spread, float right_spread) {
  return tabulate([=](float level) {
    if (level < left) return flank(level - left, left_spread);
    if (level > right) return flank(level - right, right_spread);
    return 1.0f;
  });
}

CurveTable bell_curve(float centre, float spread) {
  return plateau_curve(centre, centre, spread, spread);
}

CurveTable rising_curve(float pivot, float spread) {
  return plateau_curve(pivot, kInfinity, spread, spread);
}

CurveTable falling_curve(float pivot, float spread) {
  return plateau_curve(-kInfinity, pivot, spread, spread);
}

CurveTable stepped_plateau_curve(int left, int right, float height) {
  return tabulate([=](int level) -> double {
    const int distance = level - std::clamp(level, left, right);
    // The integer division makes the steps: 19 levels out, 361 / 400 is 0 and the weight exp(0) =
    // 1; from 20 to 28 levels it is 1, and at 29 it is 2. `height` does not scale these flanks.
    const int steps = distance * distance / static_cast<int>(kSteepSpread);
    return distance == 0 ? height : std::exp(-steps);
  });
}

CurveTable scaled(CurveTable curve, float factor) {
  for (float& weight : curve) weight *= factor;
  return curve;
}

CurveTable floored(CurveTable curve, float scale) {
  // Scales before it floors, so kMinWeight holds for the result whatever the scale.
  for (float& weight : curve) weight = std::max(weight * scale, kMinWeight);
  return curve;
}

CurveTable lighten_curve(float strength) {
  return tabulate([=](float level) {
    // At strength 1, level 128 becomes 256 - 64.25 = 191.75; at 0.8 it becomes about 179. Levels 0
    // and 255 stay put at any strength.
    return (1 - strength) * level + strength * (2 * level - level * level / 255);
  });
}

}  // namespace qohdr

#pragma once

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

namespace qohdr {

// A function of the 8-bit level, on the CPU: entry i is the weight, or the new level, of level i.
using CurveTable = std::array<float, 256>;

// The least weight of a floored curve: where every frame is badly exposed, all count alike.
inline constexpr float kMinWeight = 1e-4f;

// Flanks fall as exp(-distance^2 / spread), so the spread of a Gaussian is 2 sigma^2.
inline constexpr float kSpreadOfSigma20 = 800;
inline constexpr float kSpreadOfSigma36 = 2592;
inline constexpr float kSpreadOfSigma48 = 4608;
inline constexpr float kSpreadOfSigma64 = 8192;
inline constexpr float kSteepSpread = 400;
// A flank that falls by a factor of e over 36 levels.
inline constexpr float kSpreadOf36Levels = 36 * 36;

// Evaluates `curve` at the levels 0 to 255, in that order.
template <typename Curve>
CurveTable tabulate(const Curve& curve) {
  CurveTable table;
  for (int level = 0; level < 256; ++level) table[level] = static_cast<float>(curve(level));
  return table;
}

// Sets the entries from `levels.front()` to `levels.back()`: `values[i]` at `levels[i]`, and
// between two neighbouring levels the straight line from the one's value to the other's. The
// levels rise strictly and lie within the table; the entries outside them are left as they were.
void bridge_in_straight_lines(const std::vector<int>& levels, const std::vector<double>& values,
                              CurveTable& curve);

// For a measure taken in `bands.size()` equal bands of the levels 0 to 255: each measured band's
// value at its middle level, the straight line between neighbouring middles, and beyond the outer
// ones their values; nothing if no band was measured.
template <typename Value>
std::optional<CurveTable> through_band_middles(const std::vector<std::optional<Value>>& bands) {
  std::vector<int> middles;
  std::vector<double> values;
  for (int band = 0; band < std::ssize(bands); ++band) {
    if (!bands[band]) continue;
    middles.push_back((2 * band + 1) * 128 / static_cast<int>(bands.size()));
    values.push_back(*bands[band]);
  }
  if (middles.empty()) return std::nullopt;
  CurveTable curve;
  std::fill(curve.begin(), curve.end(), static_cast<float>(values.front()));
  std::fill(curve.begin() + middles.back(), curve.end(), static_cast<float>(values.back()));
  bridge_in_straight_lines(middles, values, curve);
  return curve;
}

// 1 from `left` to `right`, with a Gaussian flank on either side.
CurveTable plateau_curve(float left, float right, float left_spread, float right_spread);

// A Gaussian with its peak of 1 at `centre`.
CurveTable bell_curve(float centre, float spread);

// The bell up to `pivot` and 1 above it: the weight of a dark frame, trusted in the highlights.
CurveTable rising_curve(float pivot, float spread);

// 1 up to `pivot` and the bell above it: the weight of a bright frame, trusted in the shadows.
CurveTable falling_curve(float pivot, float spread);

// `height` from `left` to `right`. Outside, the exponent of a steep flank is cut to a whole number,
// so the curve stays at 1 for 19 levels and then falls by a factor of e at a time.
CurveTable stepped_plateau_curve(int left, int right, float height = 1);

// `curve` times `factor`.
CurveTable scaled(CurveTable curve, float factor);

// `curve` times `scale`, and nowhere below kMinWeight.
CurveTable floored(CurveTable curve, float scale = 1);

// Blends the identity with the parabola 2i - i^2/255, which lifts all but black and white.
// A `strength` of 0 is the identity, 1 the whole parabola.
CurveTable lighten_curve(float strength);

}  // namespace qohdr

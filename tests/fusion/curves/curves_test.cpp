/*
 * Compares curve tables with values worked out from their formulas, at the nodes and on either
 * side of them. It then checks how nodes are bridged by straight lines, which inputs are refused,
 * and how a tuning node changes a curve's parameters.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <opencv2/core.hpp>
#include <vector>

#include "fusion/curves/curve_tuning.h"

namespace qohdr {
namespace {

TEST(Curves, HaveTheirShapes) {
  const auto e = [](float exponent) { return std::exp(exponent); };
  const struct {
    const char* name;
    CurveTable curve;
    std::map<int, float> entries;
  } cases[] = {
      {"plateau",
       PlateauCurve{30, 150, 400, 400}.table(),
       {{0, 0.1054f}, {20, 0.7788f}, {30, 1}, {150, 1}, {200, 0.00193f}}},
      {"crossed nodes", plateau_curve(100, 80, 400, 400), {{80, e(-1)}, {100, e(-1)}}},
      {"normal", NamedCurve{128, 36, "normal"}.table(), {{0, 0.001798f}, {92, 0.6065f}, {128, 1}}},
      {"leftmax",
       NamedCurve{100, 20, "leftmax", 2}.table(),
       {{0, 2}, {120, 1.2131f}, {255, 1e-4f}}},
      {"rightmax",
       NamedCurve{100, 20, "rightmax", 0.5f}.table(),
       {{0, 1e-4f}, {80, 0.3033f}, {255, 0.5f}}},
      {"unknown type", NamedCurve{100, 20, "Normal", 3}.table(), {{0, 1}, {255, 1}}},
      {"no width", NamedCurve{100, 0, "normal"}.table(), {{99, 1e-4f}, {100, 1}}},
      {"stepped",
       stepped_plateau_curve(30, 220, 4),
       {{1, e(-2)}, {10, e(-1)}, {11, 1}, {30, 4}, {220, 4}, {239, 1}, {240, e(-1)}, {255, e(-3)}}},
      {"lighten", lighten_curve(1), {{0, 0}, {128, 191.749f}, {255, 255}}},
  };
  for (const auto& [name, curve, entries] : cases) {
    for (const auto& [level, value] : entries) {
      // The tolerance is relative, so an expected 0 must be met exactly.
      EXPECT_NEAR(curve[level], value, value * 1e-3) << name << " at " << level;
    }
  }
}

// The bridge writes only from the first level to the last, and refuses levels that would write
// outside the table or could not be bridged.
TEST(Curves, BridgeTheirLevelsInStraightLines) {
  CurveTable curve;
  // The -1 shows which entries were left unwritten. Level 138 is halfway from 21 to 255, so it
  // gets 50 + 205 / 2 = 152.5.
  curve.fill(-1);
  bridge_in_straight_lines({10, 20, 21, 255}, {100, 0, 50, 255}, curve);
  const std::map<int, float> entries = {{9, -1}, {10, 100}, {15, 50},      {19, 10},
                                        {20, 0}, {21, 50},  {138, 152.5f}, {255, 255}};
  for (const auto& [level, value] : entries) EXPECT_FLOAT_EQ(curve[level], value) << level;
  CurveTable single;
  single.fill(-1);
  bridge_in_straight_lines({7}, {3}, single);
  EXPECT_EQ(single[6], -1);
  EXPECT_EQ(single[7], 3);
  EXPECT_EQ(single[8], -1);

  // In turn: a level below the table, one past its end, equal levels, falling levels, fewer values
  // than levels, and no levels at all.
  const struct {
    std::vector<int> levels;
    std::vector<double> values;
  } refused[] = {{{-1, 4}, {0, 0}}, {{200, 256}, {0, 0}}, {{9, 9}, {0, 1}},
                 {{9, 4}, {0, 1}},  {{1, 2}, {0}},        {{}, {}}};
  for (const auto& [levels, values] : refused) {
    EXPECT_THROW(bridge_in_straight_lines(levels, values, curve), cv::Exception)
        << testing::PrintToString(levels);
  }
}

TEST(Curves, TuningReplacesOnlyTheKeysThatItHasInTheRightType) {
  const Tuning node = *Tuning::parse("{mean: 150.5, sigma: 10, type: leftmax}");
  // The mean stays at 108 because 150.5 is no integer, while the whole number 10 is accepted for
  // sigma. The scale has no key and keeps its 2.
  EXPECT_EQ((NamedCurve{108, 36, "normal", 2}.tuned_by(node).text()),
            "108, 10.000000, leftmax, 2.000000");
  EXPECT_THROW(NamedCurve().tuned_by(*Tuning::parse("{scale: 0}")).table(), std::exception);
}

}  // namespace
}  // namespace qohdr

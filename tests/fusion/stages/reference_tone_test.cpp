/*
 * Checks the two steps that build a tone curve for the reference. The first measures, from paired
 * pixels, which fused level goes with each reference level; the second turns such a table into a
 * curve that follows the fusion only in the highlights. Each is tested alone, the second on tables
 * made from a plain gain, and both must yield curves that never fall.
 */
#include "fusion/stages/reference_tone.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace qohdr {
namespace {

// One row per pixel group: `count` pixels of the reference at `level` beside `fused`.
struct Group {
  int level, fused, count;
};

// Both columns are stacked in the same order, which keeps each fused pixel on the row of its
// reference pixel.
std::pair<cv::Mat, cv::Mat> images(const std::vector<Group>& groups) {
  cv::Mat reference, fused;
  for (const Group& group : groups) {
    reference.push_back(cv::Mat(group.count, 1, CV_8UC1, group.level));
    fused.push_back(cv::Mat(group.count, 1, CV_8UC1, group.fused));
  }
  return {reference, fused};
}

TEST(ReferenceTone, TheFusedLevelByReferenceBridgesGapsPoolsFallsAndCarriesTheEnds) {
  struct Case {
    const char* name;
    std::vector<Group> groups;
    std::vector<std::pair<int, float>> expected;  // level, entry
  };
  // Beyond the outermost usable levels the curve keeps their offset: 100 to 80 is -20, so 40 gives
  // 20 and 0 gives 0; 200 to 140 is -60, so 255 gives 195. Pooling weighs by pixels: (10 * 150 +
  // 30 * 130) / 40 = 135.
  const Case cases[] = {
      {"two levels, bridged in a line",
       {{100, 80, 20}, {200, 140, 20}},
       {{100, 80}, {150, 110}, {200, 140}, {40, 20}, {0, 0}, {240, 180}, {255, 195}}},
      {"a level that falls is pooled with its neighbour, by their pixels",
       {{100, 150, 10}, {101, 130, 30}, {220, 200, 10}},
       {{100, 135}, {101, 135}, {220, 200}}},
      {"a level of too few pixels is left out",
       {{100, 100, 20}, {150, 30, 3}, {200, 200, 20}},
       {{150, 150}}},
      {"one level is no curve", {{100, 60, 50}}, {{100, 100}, {0, 0}, {255, 255}}},
      {"clipped levels say nothing of the tone",
       {{100, 100, 20}, {200, 180, 20}, {252, 90, 100}, {255, 100, 500}},
       {{200, 180}, {252, 232}, {255, 235}}},
      {"ends carried beyond the range are clamped",
       {{10, 30, 20}, {240, 250, 20}},
       {{0, 20}, {255, 255}}},
  };
  for (const Case& c : cases) {
    const auto [reference, fused] = images(c.groups);
    const CurveTable curve = fused_level_by_reference(reference, fused);
    for (const auto& [level, entry] : c.expected)
      EXPECT_NEAR(curve[level], entry, 1e-3) << c.name << ", level " << level;
    // Equal neighbours pass, as pooled levels need.
    EXPECT_TRUE(std::ranges::is_sorted(curve)) << c.name;
  }
}

TEST(ReferenceTone, KeepsTheShadowsTakesTheFusedToneUpToWhiteAndRises) {
  struct Case {
    const char* name;
    float gain;  // the fused level is the reference's times this
  };
  for (const Case& c : {Case{"darker fusion", 0.75f}, Case{"a little darker", 0.95f},
                        Case{"brighter fusion", 1.02f}, Case{"the same tone", 1}}) {
    const CurveTable curve = highlights_in_fused_tone(
        tabulate([&](int level) { return std::min(c.gain * level, 255.0f); }));
    for (const int level : {0, 60, 128})
      EXPECT_FLOAT_EQ(curve[level], static_cast<float>(level)) << c.name;
    // At gain 0.75 this is 187.5, which leaves the curve five levels in which to climb to 255.
    EXPECT_NEAR(curve[250], std::min(c.gain * 250, 255.0f), 1e-3) << c.name;
    EXPECT_EQ(curve[255], 255) << c.name;
    EXPECT_TRUE(std::ranges::is_sorted(curve)) << c.name;
  }
}

}  // namespace
}  // namespace qohdr

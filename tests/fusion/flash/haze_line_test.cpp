#include <gtest/gtest.h>

#include "fusion/flash/pipeline.h"

namespace qohdr::flash {
namespace {

constexpr float kMaxMul = 0.1f;
constexpr MatchLimits kLimits{.haze_factor = 1.2f, .max_minus = 15, .min_mul = -0.1f};

// The flash match of a scene whose bright frames leave its shadows `haze` levels too bright, so
// that the raw offset is 1.2 times that; the bright region needs more gain than the cap allows.
// Returns the levels to which the match takes the fused `levels`, as the capture applies it.
std::vector<float> matched(float haze, std::initializer_list<float> levels) {
  const RegionMeans bright{.ev0 = 230, .fused = 200};
  const RegionMeans dark{.ev0 = 10, .fused = 10 + haze};
  const RegionMeans inside{.ev0 = 8, .fused = 24};
  LinearMatch match = solve_match(bright, dark, kLimits);
  float most_mul = kMaxMul;
  if (clear_remaining_haze(match, inside, kMaxMul, kLimits)) most_mul = match.linear_mul;
  std::vector<float> out;
  for (float level : levels) out.push_back(match.rolled_off(level, most_mul));
  return out;
}

// Noise, the frame's size or a small change of the scene moves the raw offset by a level or two;
// the picture must not jump where it crosses the limit. The line takes the shade to the reference's
// 8 and a fused 180 to 196, where the capped gain alone leaves them at 11 and 183.
TEST(HazeLine, PictureDoesNotJumpWhereTheOffsetMeetsItsLimit) {
  constexpr float kMostStep = 2;  // levels of the result, for 0.2 of the raw offset
  const std::vector<float> short_of = matched(14.9f / 1.2f, {24, 100, 180});
  const std::vector<float> past = matched(15.1f / 1.2f, {24, 100, 180});
  for (size_t i = 0; i < past.size(); ++i) {
    EXPECT_NEAR(short_of[i], past[i], kMostStep) << "level " << i;
  }
  EXPECT_NEAR(past[0], 8, 0.5);
  EXPECT_NEAR(past[2], 196, 0.5);
}

// Far from the limit, on either side, the match is the capped gain alone or the whole line.
TEST(HazeLine, FarFromTheLimitTheMatchIsTheGainAloneOrTheWholeLine) {
  const struct {
    float raw_minus;
    float shade, bright;  // the results for a fused 24 and 180
  } cases[] = {{10, 24 * 1.1f - 10, 180 * 1.1f - 10}, {20, 8, 196}, {40, 8, 196}};
  for (const auto& [raw_minus, shade, bright] : cases) {
    const std::vector<float> levels = matched(raw_minus / 1.2f, {24, 180});
    EXPECT_NEAR(levels[0], shade, 0.5) << raw_minus;
    EXPECT_NEAR(levels[1], bright, 0.5) << raw_minus;
  }
}

}  // namespace
}  // namespace qohdr::flash

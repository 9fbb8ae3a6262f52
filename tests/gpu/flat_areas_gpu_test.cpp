#include "gpu/ops/flat_areas.h"

#include <opencv2/imgproc.hpp>

#include "tests/support/gpu_fixture.h"

namespace qohdr::test {
namespace {

using FlatAreas = GpuTest;

constexpr FlatShadowDamping kDamping = {.light_floor = 40,
                                        .textured_from = 1.0f / 80,
                                        .flat_gain = 0.15f,
                                        .shadows_end = 40,
                                        .mid_tones = 80};

// The gain as OpenCV's filters give it, times 255 and unrounded.
cv::Mat1f expected_gain(const cv::Mat& level1, const cv::Mat& level2) {
  cv::Mat1f light, coarse, expanded, around, power;
  level1.convertTo(light, CV_32F);
  level2.convertTo(coarse, CV_32F);
  cv::pyrUp(coarse, expanded, light.size());
  const cv::Mat1f detail = light - expanded;
  cv::blur(detail.mul(detail), power, {5, 5});
  cv::blur(light, around, {5, 5});
  cv::Mat1f gain(light.size());
  for (int i = 0; i < static_cast<int>(gain.total()); ++i) {
    const float floored = around(i) + kDamping.light_floor;
    const float contrast =
        power(i) / (floored * floored) / (kDamping.textured_from * kDamping.textured_from);
    const float flat = 1 / (contrast * contrast + 1);
    const float shadow = 1 - std::clamp((around(i) - kDamping.shadows_end) /
                                            (kDamping.mid_tones - kDamping.shadows_end),
                                        0.0f, 1.0f);
    gain(i) = 255 * (1 - (1 - kDamping.flat_gain) * flat * shadow);
  }
  return gain;
}

// Level 1 of a shadow that brightens from black on the left to 120 grey levels on the right, with
// noise that grows from nothing in the top row to 4 grey levels in the bottom one: flat and
// textured, in the dark and in the light. Level 2 is its reduction.
TEST_F(FlatAreas, TheShadowGainFollowsItsFormulaAtAnySize) {
  const cv::Size sizes[] = {{1, 1}, {3, 2}, {16, 8}, {45, 23}, {131, 9}, {256, 96}};
  for (cv::Size size : sizes) {
    cv::Mat1f light(size), grain(size);
    cv::randn(grain, 0, 1);
    for (int row = 0; row < size.height; ++row) {
      for (int col = 0; col < size.width; ++col) {
        light(row, col) = 120.0f * col / std::max(size.width - 1, 1) +
                          4.0f * row / std::max(size.height - 1, 1) * grain(row, col);
      }
    }
    cv::Mat level1, level2;
    light.convertTo(level1, CV_8U);
    cv::pyrDown(level1, level2);
    const cv::Mat1f expected = expected_gain(level1, level2);
    EXPECT_TRUE(
        matches(*ocl_flat_shadow_gain(ClImage(level1), ClImage(level2), kDamping), expected, 1))
        << size;
    if (size == sizes[std::size(sizes) - 1]) {  // the fixture reaches both ends of the gain
      double least, most;
      cv::minMaxLoc(expected, &least, &most);
      EXPECT_LT(least, 0.2 * 255);
      EXPECT_EQ(most, 255);
    }
  }
}

TEST_F(FlatAreas, TheShadowGainRefusesLevelsThatAreNotOnePyramidsOneAndTwo) {
  const ClImage level1(16, 8, CV_8UC1);
  EXPECT_THROW(ocl_flat_shadow_gain(level1, ClImage(16, 8, CV_8UC1), kDamping), cv::Exception);
  EXPECT_THROW(ocl_flat_shadow_gain(level1, ClImage(8, 4, kHalf), kDamping), cv::Exception);
}

}  // namespace
}  // namespace qohdr::test

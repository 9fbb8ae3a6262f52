/*
 * Checks how much lightening is planned for a picture, from synthetic frames in which the share of
 * pixels at a level is exact. The exposure response is checked first by fixed values. Each row of
 * the table then changes a few inputs from a flat scene that gets no lift, so a failure points to
 * the inputs the row sets.
 */
#include "fusion/stages/lift.h"

#include <gtest/gtest.h>

#include <cmath>

namespace qohdr {
namespace {

// `percent` of the pixels are `level`, the others `rest`.
cv::Mat frame(int percent, int level, int rest = 150) {
  // A hundred rows make a percentage a count of rows: 4 fills 40 of the 1000 pixels.
  cv::Mat image(100, 10, CV_8UC1, rest);
  if (percent > 0) image.rowRange(0, percent) = level;
  return image;
}

TEST(Lift, ResponseIsOddAndContinuous) {
  EXPECT_FLOAT_EQ(real_ev_response(6), std::sqrt(108.f) - 6);
  EXPECT_NEAR(real_ev_response(-23.99f), -12, 0.01);
  EXPECT_EQ(real_ev_response(-24), -12);
  EXPECT_EQ(real_ev_response(48), 24);
}

TEST(Lift, FollowsTheScene) {
  struct Case {
    const char* name;
    Lift expected;
    int clipped = 0, glaring = 0, shadow = 0;  // percentages
    // The level of half the fourth image, not its average: the other half is 255, so 40 averages
    // 147.5.
    int mean = 250;
    float lux = -1, ev = -20;
    int camera = REAR_CAMERA1;
    bool face = false, allow_gain = true;
  };
  // The expected levels fit the square root of the clipped share: 4 % gives 0.2, and 36 % would
  // give 0.6 but stops at 0.5. EV -27 halves them before that cap: 81 % gives 0.9 / 2 = 0.45.
  const Case cases[] = {
      {.name = "flat scene", .expected = {0, 0}},
      {.name = "clipping", .expected = {0.2f, 0}, .clipped = 4},
      {.name = "capped", .expected = {0.5f, 0}, .clipped = 36},
      {.name = "glare", .expected = {0.2f * 0.6716f, 0}, .clipped = 4, .glaring = 1},
      {.name = "fading", .expected = {0.1f, 0}, .clipped = 4, .ev = -27},
      {.name = "past the fade", .expected = {0.2f, 0}, .clipped = 4, .ev = -32},
      {.name = "shadows", .expected = {0.2f, 0}, .shadow = 50, .lux = 100},
      {.name = "shadows, front camera", .expected = {0, 0}, .shadow = 50, .lux = 100, .camera = 0},
      {.name = "underexposed", .expected = {0.5f, 0.7f}, .clipped = 4, .mean = 40, .lux = 50},
      {.name = "no gain",
       .expected = {0, 0.7f},
       .clipped = 4,
       .mean = 40,
       .lux = 50,
       .allow_gain = false},
      {.name = "extra wide", .expected = {0.45f, 0}, .clipped = 81, .ev = -27, .camera = 13},
      {.name = "extra wide, face",
       .expected = {0.4f, 0},
       .clipped = 81,
       .camera = 13,
       .face = true},
  };
  for (const Case& c : cases) {
    exif_needed_info debug_info;
    const Lift lift =
        plan_lift({frame(c.glaring, 230), frame(c.clipped, 250), frame(c.shadow, 60),
                   frame(50, 255, c.mean), c.lux, c.camera, c.face, c.allow_gain, c.ev},
                  debug_info);
    EXPECT_NEAR(lift.lighten_level, c.expected.lighten_level, 1e-3) << c.name;
    EXPECT_NEAR(lift.lighten_extra, c.expected.lighten_extra, 1e-3) << c.name;
  }
}

}  // namespace
}  // namespace qohdr

#include "fusion/v2/stages.h"
#include "gpu/ops/convert.h"
#include "image/clipped.h"
#include "tests/fusion/aligned_burst.h"
#include "tests/support/gpu_fixture.h"

namespace qohdr::test {
namespace {

using RearBrightness = GpuTest;

const cv::Rect kLeft(0, 0, 160, 240), kRight(160, 0, 160, 240);

struct Matched {
  cv::Mat1b row;  // the first row of the matched luma
  float linear_mul;
};

// A scene whose left half is its highlights, where the dark frame is brightest, and whose right
// half lies at 80 in every frame.
struct Highlights {
  int reference;       // the reference's level in them
  float from, to;      // the fused highlights rise from one to the other across the left half
  float texture = 0;   // and alternate by as much about that, four columns each way
  bool moved = false;  // a thing as bright as them stands in the right half in the dark frame alone
  int dark = 200;      // the dark frame's level in them
  // The reference's level in a small light in the right half, 0.75 % of the frame, where the dark
  // frame is brightest and the fusion holds it below clipping; 0 for none.
  int light = 0;
};

const cv::Rect kLight(256, 96, 24, 24);

Matched match_highlights(const Highlights& highlights) {
  const Scene scene({320, 240});
  AlignedBurst burst(scene, {-12, 0, 12});
  for (const int k : {0, 1, 2}) burst.frames[k].y(kRight) = 80;
  burst.frames[0].y(kLeft) = highlights.dark;
  burst.frames[1].y(kLeft) = highlights.reference;
  burst.frames[2].y(kLeft) = 255;
  if (highlights.moved) burst.frames[0].y(cv::Rect(224, 64, 64, 120)) = 200;
  if (highlights.light) {
    burst.frames[0].y(kLight) = 200;
    burst.frames[1].y(kLight) = highlights.light;
    burst.frames[2].y(kLight) = 255;
  }
  cv::Mat uv;
  MergeState state(burst.upload(), burst.args, burst.hdr_data, uv, burst.debug_info);
  state.make_thumbnails();
  const v2::Scene measured = v2::measure_scene(state);

  cv::Mat1f fused_luma(scene.size(), 80);
  for (int x = 0; x < kLeft.width; ++x) {
    const float swing = x % 4 ? (x % 8 < 4 ? highlights.texture : -highlights.texture) : 0;
    fused_luma.col(x) =
        highlights.from + (highlights.to - highlights.from) * x / (kLeft.width - 1) + swing;
  }
  if (highlights.light) fused_luma(kLight) = std::min(highlights.light, kClippedLevel - 2);
  ClImage fused = upload_as(fused_luma, kHalf);
  v2::match_rear_brightness(state, measured, state.upload_dark_mask(0), fused);
  return {ocl_converted(fused, CV_8U).to_mat().row(0).clone(), state.debug_info.linear_mul};
}

// The match lifts the fused luma until its brightest region, where the dark frame is brightest,
// is as bright as the reference there. A reference just short of clipping asks for a lift that
// would push the top of the highlights past white: they roll off instead and keep their
// gradation. A clipped reference says only that the scene is bright there, and the highlights
// that the dark frame gave back keep the levels that the fusion chose for them.
TEST_F(RearBrightness, TheMatchKeepsTheRecoveredHighlightsShortOfWhite) {
  const struct {
    int reference;   // the reference's level in the highlights
    bool is_lifted;  // whether the match may lift them
  } cases[] = {{248, true}, {255, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reference);
    // A mean of 232.
    const Matched matched = match_highlights({c.reference, 220, 244});
    if (c.is_lifted) {
      ASSERT_GT(matched.linear_mul, 0.05);  // the lift would take 244 past white
      EXPECT_LT(matched.row(kLeft.width - 1), 255);
      for (int x = 20; x < kLeft.width; x += 20)
        EXPECT_GT(matched.row(x), matched.row(x - 20)) << x;
    } else {
      for (int x = 0; x < kLeft.width; x += 20) {
        EXPECT_NEAR(matched.row(x), 220 + 24.0f * x / (kLeft.width - 1), 1) << x;
      }
    }
  }
}

// The gain only lifts. Highlights that the fusion carried above those of a reference clipped
// nowhere are drawn back to its level, and keep their order; the mid-tones keep their level.
// Highlights 27 levels above it are drawn back by the most that is drawn back, 20, and the curve
// that takes their brightest on to white leaves their mean a little above that. A thing that moved
// into the dark frame's brightest, where the reference shows the dark scene behind it, does not
// change how far they are drawn back. The curve draws back their tones, and their texture keeps
// its contrast.
TEST_F(RearBrightness, HighlightsAboveAnUnclippedReferenceAreDrawnBack) {
  const struct {
    float from, to;  // the fused highlights
    float level;     // the mean that they come to
  } cases[] = {{210, 230, 205}, {220, 244, 216}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.to);
    const Matched matched = match_highlights({205, c.from, c.to});
    EXPECT_EQ(matched.linear_mul, 0);
    EXPECT_NEAR(cv::mean(matched.row.colRange(0, kLeft.width))[0], c.level, 2.5);
    for (int x = 20; x < kLeft.width; x += 20) EXPECT_GT(matched.row(x), matched.row(x - 20)) << x;
    EXPECT_NEAR(matched.row(kRight.x + kRight.width / 2), 80, 1);
    const Matched beside_a_move = match_highlights({205, c.from, c.to, 0, true});
    EXPECT_NEAR(cv::mean(beside_a_move.row.colRange(0, kLeft.width))[0], c.level, 2.5);
    const Matched textured = match_highlights({205, c.from, c.to, 5});
    for (int x = 18; x < kLeft.width - 16; x += 4) {
      EXPECT_NEAR(textured.row(x) - matched.row(x), x % 8 < 4 ? 5 : -5, 1.5) << x;
    }
  }
}

// A wide bright surface that the reference holds short of white, a sky or a wall, came out far
// above it and pale, wherever the reference's brightest were a few near-white lights that the
// fusion held a little below their level, or a few clipped ones. The surface is drawn back to the
// reference there too, and its gradation kept.
TEST_F(RearBrightness, AWideSurfaceBelowAFewBrightLightsIsDrawnBack) {
  for (const int light : {248, 255}) {
    SCOPED_TRACE(light);
    const Matched matched = match_highlights({225, 230, 252, 0, false, 120, light});
    EXPECT_NEAR(cv::mean(matched.row.colRange(0, kLeft.width))[0], 225, 5);
    for (int x = 20; x < kLeft.width; x += 20) EXPECT_GT(matched.row(x), matched.row(x - 20)) << x;
    EXPECT_NEAR(matched.row(kRight.x + kRight.width / 2), 80, 2);
  }
}

}  // namespace
}  // namespace qohdr::test

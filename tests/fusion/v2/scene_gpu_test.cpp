#include "fusion/v2/stages.h"
#include "tests/fusion/aligned_burst.h"
#include "tests/support/gpu_fixture.h"

namespace qohdr::test {
namespace {

using V2Scene = GpuTest;

// Half of the reference is burnt out. A sensor's noise leaves such a sky a level or two below
// white in places, and its thumbnail, a mean over many pixels, then reads 254 almost everywhere;
// it is clipped all the same, and a bright wall that the exposure still holds is not. The rear
// camera's weight curve keeps its plateau over the mid-tones until the reference reads white. The
// front camera's reference is its brightest frame, and its curve leaves the plateau only where the
// middle frame that it weights is burnt out too, noise and all, and not where that frame still
// holds most of a bright sky whose top alone reads white. The share that reads white, noise and
// all, is there for the front camera's collapse to tell a mostly white reference.
TEST_F(V2Scene, TheReferenceIsClippedWhereItsNoiseKeepsItJustBelowWhite) {
  constexpr int kHeld = 200;
  constexpr int kTopTenth = 48;  // rows of the middle frame's left half that read white
  const struct {
    const char* name;
    bool front;
    int low, high;                // the levels of the reference's left half, in a checkerboard
    int middle_low, middle_high;  // the same of the front camera's middle frame
    int middle_white_rows;        // rows at the top of that half where it reads white
    float clipped;                // the share of the frame that counts as clipped
    float white;                  // the share that reads white, noise and all
    bool plateau;                 // whether the middle frame's weight curve keeps its plateau
  } cases[] = {
      {"white", false, 255, 255, 0, 0, 0, 0.5f, 0.5f, false},
      {"white with noise", false, 252, 255, 0, 0, 0, 0.5f, 0.5f, true},
      {"nearly white but held", false, 252, 253, 0, 0, 0, 0, 0, true},
      {"bright but held", false, 236, 244, 0, 0, 0, 0, 0, true},
      {"front, white", true, 255, 255, kHeld, kHeld, 0, 0.5f, 0.5f, true},
      {"front, white with noise", true, 252, 255, kHeld, kHeld, 0, 0, 0.5f, true},
      {"front, nearly white but held", true, 252, 253, kHeld, kHeld, 0, 0, 0, true},
      {"front, white and the middle too", true, 255, 255, 255, 255, 0, 0.5f, 0.5f, false},
      {"front, white and the middle too, with noise", true, 252, 255, 252, 255, 0, 0, 0.5f, false},
      {"front, the middle clips a little beside its mid-tones", true, 255, 255, kHeld, kHeld,
       kTopTenth, 0.5f, 0.5f, false},
      {"front, the middle clips the top of a sky that it holds", true, 255, 255, 246, 246,
       kTopTenth, 0.5f, 0.5f, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Scene scene({320, 240});
    AlignedBurst burst(scene, c.front ? std::vector{-24, -12, 0} : std::vector{-12, 0, 12},
                       c.front ? SELFIE_CAMERA1 : REAR_CAMERA1);
    const cv::Rect left(0, 0, 160, 240), right(160, 0, 160, 240);
    const auto checkerboard = [&](int k, int low, int high) {
      cv::Mat1b sky = burst.frames[k].y(left);
      for (int y = 0; y < sky.rows; ++y)
        for (int x = 0; x < sky.cols; ++x) sky(y, x) = (x + y) % 2 ? high : low;
    };
    for (const int k : {0, 1, 2}) burst.frames[k].y(right) = 80;
    burst.frames[0].y(left) = c.front ? 120 : 180;
    if (c.front) {
      checkerboard(1, c.middle_low, c.middle_high);
      burst.frames[1].y(cv::Rect(0, 0, 160, c.middle_white_rows)) = 255;
      checkerboard(2, c.low, c.high);
    } else {
      burst.frames[2].y(left) = 255;
      checkerboard(1, c.low, c.high);
    }
    cv::Mat uv;
    MergeState state(burst.upload(), burst.args, burst.hdr_data, uv, burst.debug_info);
    state.make_thumbnails();

    const v2::Scene measured = v2::measure_scene(state);
    EXPECT_NEAR(measured.ev0_expo_area, c.clipped, 0.02);
    EXPECT_NEAR(state.debug_info.ev0_expo_area, c.clipped, 0.02);
    EXPECT_NEAR(measured.ev0_white_area, c.white, 0.02);
    EXPECT_EQ(measured.curves.W_CENTRE[kHeld] == 1, c.plateau);
  }
}

// The front camera trusts its reference's chroma up to a little above the face's level. A face that
// the reference clips throughout is as bright as a face can read, not a face of level 0, which
// would leave the reference's chroma to nothing but black.
TEST_F(V2Scene, TheFrontChromaKneeStandsAboveEvenAClippedFace) {
  const struct {
    int face;
    int knee;
  } cases[] = {{100, 120}, {219, 239}, {255, 239}, {10, 30}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.face);
    AlignedBurst burst(Scene({320, 240}), {-24, -12, 0}, SELFIE_CAMERA1);
    burst.frames[2].y = c.face;
    burst.add_face({80, 40, 160, 160});
    cv::Mat uv;
    MergeState state(burst.upload(), burst.args, burst.hdr_data, uv, burst.debug_info);
    state.make_thumbnails();

    const CurveTable chroma = v2::measure_scene(state).curves.W_UV_A;
    EXPECT_EQ(chroma[c.knee], 1);
    EXPECT_LT(chroma[c.knee + 1], 1);
  }
}

}  // namespace
}  // namespace qohdr::test

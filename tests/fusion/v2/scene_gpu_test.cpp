#include "fusion/v2/stages.h"
#include "tests/fusion/aligned_burst.h"
#include "tests/support/gpu_fixture.h"

namespace qohdr::test {
namespace {

using V2Scene = GpuTest;

// Half of the reference is burnt out. A sensor's noise leaves such a sky a level or two below
// white in places, and its thumbnail, a mean over many pixels, then reads 254 almost everywhere;
// it is clipped all the same, and a bright wall that the exposure still holds is not. The weight
// curve keeps its plateau over the mid-tones until the reference reads white. The share that reads
// white, noise and all, is there for the front camera's collapse to tell a mostly white reference.
TEST_F(V2Scene, TheReferenceIsClippedWhereItsNoiseKeepsItJustBelowWhite) {
  constexpr float kPlateau = 1;
  constexpr float kBellAt200 = 0.135f;  // the weight curve around 128 at level 200
  const struct {
    const char* name;
    int low, high;  // the levels of the left half, in a checkerboard
    float clipped;  // the share of the frame that counts as clipped
    float weight;   // the middle frame's weight curve at level 200
  } cases[] = {{"white", 255, 255, 0.5f, kBellAt200},
               {"white with noise", 252, 255, 0.5f, kPlateau},
               {"nearly white but held", 252, 253, 0, kPlateau},
               {"bright but held", 236, 244, 0, kPlateau}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Scene scene({320, 240});
    AlignedBurst burst(scene, {-12, 0, 12});
    const cv::Rect left(0, 0, 160, 240), right(160, 0, 160, 240);
    for (const int k : {0, 1, 2}) burst.frames[k].y(right) = 80;
    burst.frames[0].y(left) = 180;
    burst.frames[2].y(left) = 255;
    cv::Mat1b sky = burst.frames[1].y(left);
    for (int y = 0; y < sky.rows; ++y)
      for (int x = 0; x < sky.cols; ++x) sky(y, x) = (x + y) % 2 ? c.high : c.low;
    cv::Mat uv;
    MergeState state(burst.upload(), burst.args, burst.hdr_data, uv, burst.debug_info);
    state.make_thumbnails();

    const v2::Scene measured = v2::measure_scene(state);
    EXPECT_NEAR(measured.ev0_expo_area, c.clipped, 0.02);
    EXPECT_NEAR(state.debug_info.ev0_expo_area, c.clipped, 0.02);
    EXPECT_NEAR(measured.ev0_white_area, c.clipped, 0.02);
    EXPECT_NEAR(measured.curves.W_CENTRE[200], c.weight, 0.01);
  }
}

}  // namespace
}  // namespace qohdr::test

#include "fusion/v2/stages.h"
#include "gpu/ops/convert.h"
#include "tests/fusion/aligned_burst.h"
#include "tests/support/gpu_fixture.h"

namespace qohdr::test {
namespace {

using RearBrightness = GpuTest;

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
    const Scene scene({320, 240});
    AlignedBurst burst(scene, {-12, 0, 12});
    const cv::Rect left(0, 0, 160, 240), right(160, 0, 160, 240);
    for (const int k : {0, 1, 2}) burst.frames[k].y(right) = 80;
    burst.frames[0].y(left) = 200;  // the brightest of the dark frame
    burst.frames[1].y(left) = c.reference;
    burst.frames[2].y(left) = 255;
    cv::Mat uv;
    MergeState state(burst.upload(), burst.args, burst.hdr_data, uv, burst.debug_info);
    state.make_thumbnails();
    const v2::Scene measured = v2::measure_scene(state);

    // The fused highlights rise from 220 to 244 across the left half, a mean of 232.
    cv::Mat1f fused_luma(scene.size(), 80);
    for (int x = 0; x < left.width; ++x) fused_luma.col(x) = 220 + 24.0f * x / (left.width - 1);
    ClImage fused = upload_as(fused_luma, kHalf);
    v2::match_rear_brightness(state, measured, state.upload_dark_mask(0), fused);

    const cv::Mat1b matched = ocl_converted(fused, CV_8U).to_mat().row(0);
    if (c.is_lifted) {
      ASSERT_GT(state.debug_info.linear_mul, 0.05);  // the lift would take 244 past white
      EXPECT_LT(matched(left.width - 1), 255);
      for (int x = 20; x < left.width; x += 20) EXPECT_GT(matched(x), matched(x - 20)) << x;
    } else {
      for (int x = 0; x < left.width; x += 20) EXPECT_NEAR(matched(x), fused_luma(0, x), 1) << x;
    }
  }
}

}  // namespace
}  // namespace qohdr::test

/*
 * Checks CPU steps around the flow search on small synthetic images: filling the flow under
 * saturated lamps, weighting a global warp, measuring ghosts in highlights, and aligning a frame
 * of equal light. Lamps are given in flow cells and scaled by 16 to paint the luma, so that image
 * and flow grid agree.
 */
#include <qohdr/qohdr.h>

#include "align/global_ghost.h"
#include "align/low_light/workers.h"
#include "align/warp/warp_mix.h"
#include "neon/nv12.h"
#include "tests/align/truth.h"
#include "tests/support/gpu_fixture.h"

namespace qohdr::test {
namespace {

// Stray vectors under `lamp` (in cells) amid a uniform flow, after fill_saturated_flow.
Flow filled(cv::Size image, cv::Rect lamp, int level = 246) {
  cv::Mat luma(image, CV_8UC1, cv::Scalar(100));
  luma({lamp.tl() * 16, lamp.size() * 16}) = level;
  Flow flow = {cv::Mat1f(image / 16, 2.f), cv::Mat1f(image / 16, -1.f)};
  // Only x goes astray; y stays at -1 everywhere, so its mean must too.
  flow.x(lamp) = 30;
  fill_saturated_flow(build_gradient_pyramid(luma, dis_parameters(image, 1)), flow);
  return flow;
}

TEST(FillSaturatedFlow, GivesALampTheMeanAlongItsOutline) {
  const cv::Size image(384, 256);
  const Flow flow = filled(image, {4, 4, 3, 2});
  // The mean takes in the lamp's 6 cells and the 14 around them: 208 / 20 = 10.4.
  EXPECT_FLOAT_EQ(flow.x(5, 6), (6 * 30 + 14 * 2) / 20.f);
  EXPECT_FLOAT_EQ(flow.y(5, 6), -1);
  EXPECT_EQ(flow.x(5, 7), 2);

  // Five cells are left alone where the six above were filled, and so is a lamp at 245, one level
  // below the default.
  EXPECT_EQ(filled(image, {4, 4, 5, 1}).x(4, 4), 30) << "too small";
  EXPECT_EQ(filled(image, {4, 4, 3, 2}, 245).x(4, 4), 30) << "not saturated";
  EXPECT_EQ(filled(image, {{}, image / 16}).x(4, 4), 30) << "no outline";
  EXPECT_EQ(filled({128, 128}, {4, 4, 3, 2}).x(4, 4), 30) << "no level 4";
}

// With the camera's flow, a lamp takes it cell for cell, and the flow is made once, only where some
// lamp takes it.
TEST(FillSaturatedFlow, GivesALampTheCamerasFlowMadeOnlyWhereALampTakesIt) {
  const cv::Size image(384, 256);
  const auto fill = [&](const std::vector<cv::Rect>& lamps, int& made) {
    cv::Mat luma(image, CV_8UC1, cv::Scalar(100));
    for (const cv::Rect lamp : lamps) luma({lamp.tl() * 16, lamp.size() * 16}) = 246;
    Flow flow = {cv::Mat1f(image / 16, 2.f), cv::Mat1f(image / 16, -1.f)};
    fill_saturated_flow(build_gradient_pyramid(luma, dis_parameters(image, 1)), flow, [&] {
      ++made;
      Flow camera = {cv::Mat1f(image / 16), cv::Mat1f(image / 16, 7.f)};
      // Each column holds its own index, so a filled cell shows which camera column it came from.
      for (int x = 0; x < camera.x.cols; ++x) camera.x.col(x) = x;
      return camera;
    });
    return flow;
  };
  int made = 0;
  const Flow flow = fill({{4, 4, 3, 2}, {14, 8, 2, 3}}, made);
  EXPECT_EQ(made, 1);
  EXPECT_EQ(flow.x(5, 6), 6);
  EXPECT_EQ(flow.y(5, 6), 7);
  EXPECT_EQ(flow.x(10, 15), 15);
  EXPECT_EQ(flow.x(5, 7), 2) << "outside the lamps";

  made = 0;
  fill({{4, 4, 5, 1}}, made);  // too small to be filled
  EXPECT_EQ(made, 0);
}

TEST(GlobalWarpWeight, YieldsOnlyToLargeRegionsThatAreClearlyBetter) {
  cv::Mat1b score(40, 80, 128);
  score({5, 5, 20, 20}) = 139;
  score({35, 5, 20, 20}) = 138;
  score({65, 5, 4, 6}) = 255;  // 20 cells once the median has taken its corners
  const cv::Mat1b weight = global_warp_weight(score, 20);
  EXPECT_EQ(weight(15, 5), 0);
  // Two cells outside the region the weight is only part of the way back, at 153 of 255.
  EXPECT_EQ(weight(15, 3), 255 - 2 * 51);
  // These columns hold the other two regions: 138 misses by one level what 139 reaches, and the
  // third is too small.
  EXPECT_EQ(cv::countNonZero(weight.colRange(28, 80) != 255), 0);
}

TEST(GlobalGhost, CountsTheCoreOfContradictedHighlights) {
  const cv::Mat doubling = table_of(CV_8U, [](int level) { return 2 * level; });
  const cv::Size small(140, 140), twelve_mp(1000, 750);  // binned by 4
  const struct {
    cv::Size binned;
    cv::Rect ghost;
    // The expected pixels are the ghost's core. REAR_CAMERA1 loses 4 pixels on each side of a
    // small frame's ghost, 9 - 2 * 4 = 1; REAR_EXTRA_WIDE loses 3, which leaves 3 by 3 = 9.
    int reference, dark, camera, pixels;
  } kCases[] = {
      {small, {60, 60, 9, 9}, 244, 109, REAR_CAMERA1, 1},
      {small, {60, 60, 9, 9}, 244, 109, REAR_EXTRA_WIDE, 9},
      {small, {60, 60, 9, 9}, 243, 109, REAR_CAMERA1, 0},  // near enough, once brightened
      {small, {60, 60, 9, 9}, 242, 20, REAR_CAMERA1, 0},   // no highlight
      {small, {10, 60, 44, 9}, 244, 20, REAR_CAMERA1, 0},  // in the margin
      // A larger frame asks for a ghost and a margin of the same share of it.
      {twelve_mp, {400, 300, 17, 17}, 244, 109, REAR_CAMERA1, 1},
      {twelve_mp, {400, 300, 16, 16}, 244, 109, REAR_CAMERA1, 0},
      {twelve_mp, {400, 300, 13, 13}, 244, 109, REAR_EXTRA_WIDE, 1},
      {twelve_mp, {60, 300, 44, 17}, 244, 20, REAR_CAMERA1, 0},  // in the margin
  };
  for (const auto& [binned, ghost, reference_level, dark_level, camera, pixels] : kCases) {
    // Doubled, the dark 50 agrees with 100, so only the ghost can count. There 109 becomes 218:
    // 244 is 26 above it and counts, 243 is 25 above and does not.
    cv::Mat1b reference(binned, 100), dark(binned, 50);
    reference(ghost) = reference_level;
    dark(ghost) = dark_level;
    EXPECT_EQ(measure_global_ghost(reference, dark, doubling, camera), 255 * pixels)
        << binned << ghost;
  }
}

TEST(EqualLightOnCpu, LandsTheFrameOnTheReference) {
  const Bracket bracket(1);
  const cv::Size size = Bracket::scene().size();
  const DIS_PARA para = dis_parameters(size, 1);
  cv::Mat out = allocate_nv12(size);
  // This worker takes no brightness curve, and it writes into a buffer allocated beforehand.
  local_align_equal_light_cpu(build_gradient_pyramid(bracket.truth[0].y, para),
                              {bracket.y[0], bracket.uv[0]}, out, para);
  EXPECT_TRUE(bracket.is_aligned(0, YuvPlanes::of_buffer(out, size)));
}

}  // namespace
}  // namespace qohdr::test

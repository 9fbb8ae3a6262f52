/*
 * Holds the GPU pyramid steps to OpenCV's pyrDown and pyrUp on noise, with the reference computed
 * in float and the tolerance set by the pixel depth. Whole pyramids are then built and collapsed
 * in place, while flat planes give the chroma and detail adjustments results that can be worked by
 * hand.
 */
#include "gpu/ops/pyramid.h"

#include <opencv2/imgproc.hpp>

#include "gpu/ops/detail_boost.h"
#include "tests/support/gpu_fixture.h"

namespace qohdr::test {
namespace {

using Pyramid = GpuTest;

// Rounding costs 8-bit values up to half a step, and half precision up to 0.0625, since its values
// from 128 to 256 lie 0.125 apart.
double rounding(int depth) { return depth == CV_8U ? 0.501 : depth == kHalf ? 0.07 : 1e-3; }

TEST_F(Pyramid, StepsMatchOpenCv) {
  for (int depth : {CV_8U, kHalf, CV_32F}) {
    // The largest reduces to whole strips of 32 pixels away from its edges.
    for (cv::Size size :
         {cv::Size(1, 1), {2, 3}, {5, 4}, {32, 16}, {67, 35}, {70, 22}, {200, 26}}) {
      const cv::Mat1f fine = noise(size, CV_8UC1), coarse = noise(reduced_size(size), CV_8UC1);
      cv::Mat expected;
      ClImage reduced = poisoned(coarse.size(), depth), expanded = poisoned(size, depth);
      oclPyrDown(upload_as(fine, depth), reduced);
      cv::pyrDown(fine, expected);
      EXPECT_TRUE(matches(reduced, expected, rounding(depth))) << depth;

      oclPyrUp(upload_as(coarse, depth), expanded);
      cv::pyrUp(coarse, expected);
      // pyrUp doubles the coarse size, so an odd side comes out one too long: 67 reduces to 34,
      // expands to 68 and is cut back.
      expected = expected({{}, size});
      EXPECT_TRUE(matches(expanded, expected, rounding(depth))) << depth;

      if (depth != kHalf) continue;
      ClImage sum = upload_as(fine, depth);
      // The factor scales what sum already holds, not the expanded image.
      oclPyrUp_mad(upload_as(coarse, depth), sum, -0.5f);
      EXPECT_TRUE(matches(sum, expected - 0.5 * fine, rounding(depth)));
    }
  }
}

TEST_F(Pyramid, ALaplacianPyramidHoldsDetailAndCollapsesToItsSource) {
  // Levels from 70 to 190 keep the detail within 120 of zero, so that 8-bit detail stored around
  // 128 does not saturate.
  const cv::Mat1f src = noise({75, 41}, CV_8UC1, 1, 70, 190);
  cv::Mat coarse, blurred;
  cv::pyrDown(src, coarse);
  cv::pyrUp(coarse, blurred);
  const cv::Mat detail = src - blurred({{}, src.size()});
  for (int depth : {CV_8U, kHalf, CV_32F}) {
    Levels levels = allocate_levels(src.size(), depth, 5);
    oclBuildLaplacePyr(upload_as(src, depth), levels);
    EXPECT_TRUE(matches(levels[0], detail + (depth == CV_8U ? 128 : 0), 2 * rounding(depth)));

    const SharedImage source = std::make_shared<ClImage>(upload_as(src, depth));
    const SharedPyramid shared = oclBuildLaplacePyr_OnLayer0(source, 4);
    ASSERT_EQ(shared.size(), 6);
    EXPECT_EQ(shared.front(), source);
    EXPECT_EQ(shared.back(), nullptr);
    // Entry 0 is still the caller's image yet now holds detail: the build overwrites its source.
    for (int i = 0; i < 5; ++i) EXPECT_TRUE(matches(*shared[i], levels[i].to_mat()));

    oclMergeLaplacePyr(levels);
    EXPECT_TRUE(matches(levels[0], src, depth == CV_8U ? 0 : 2 * rounding(depth))) << depth;
  }
}

TEST_F(Pyramid, ChromaIsEqualizedAtOneLevel) {
  const cv::Mat1f chroma(20, 28, 138.0f);
  Levels levels = allocate_levels(chroma.size(), kHalf, 3);
  levels[0] = upload_as(chroma, kHalf);
  ClImage down(levels[1].dims(), CV_8UC1);
  oclBuildLaplacePyr_OnLayer0_down(levels, down);
  EXPECT_TRUE(matches(down, cv::Mat1f(10, 14, 138.0f)));
  // The plane lies 10 above neutral 128. A gain of 2 at strength 0.5 acts as 1.5, which makes that
  // 15.
  oclMergeLaplacePyr_uv(levels, true, 1, upload_as(cv::Mat1f(10, 14, 2.0f), kHalf), 0.5f);
  EXPECT_TRUE(matches(levels[0], chroma + 5));
}

TEST_F(Pyramid, DetailIsBoostedWhereAlphaAllows) {
  const cv::Mat1f detail(8, 20, 12.0f);
  Levels levels, alpha;
  for (float kept : {0.0f, 0.5f, 0.0f}) {
    levels.push_back(upload_as(detail, kHalf));
    alpha.push_back(upload_as(cv::Mat1f(detail.size(), kept), kHalf));
  }
  ocl_boost_detail_layers(levels, alpha, 2, 14, 1.5f, 2);
  EXPECT_TRUE(matches(levels[0], detail + 0.5 * 10, 0.02));
  // Here the gain and threshold are weaker than at level 0, and an alpha of 0.5 halves what is
  // added: 12 becomes 13.785.
  EXPECT_TRUE(matches(levels[1], detail + 0.35 * 10.2 / 2, 0.02));
  // Alpha is 0 here as at level 0, so it is not alpha that spares this level.
  EXPECT_TRUE(matches(levels[2], detail));
}

TEST_F(Pyramid, ALevelOfTheWrongSizeIsRefused) {
  ClImage fine(20, 20, kHalf), coarse(12, 10, kHalf);
  EXPECT_THROW(oclPyrDown(fine, coarse), cv::Exception);
  EXPECT_THROW(oclPyrUp(coarse, fine), cv::Exception);
}

}  // namespace
}  // namespace qohdr::test

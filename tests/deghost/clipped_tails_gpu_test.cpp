// The cells' tails of clipped pixels, counted by the rule that the retone applies.
#include "deghost/clipped_tails.h"

#include <gtest/gtest.h>

#include "deghost/repair.h"
#include "gpu/ops/color.h"
#include "tests/support/gpu_fixture.h"

namespace qohdr::test {
namespace {

using ClippedTailsTest = GpuTest;

GpuFrame flat_frame(cv::Size size, int y, int u, int v) {
  return {make_cli_copy(cv::Mat(size, CV_8UC1, y)),
          make_cli_copy(cv::Mat(size / 2, CV_8UC2, cv::Scalar(u, v)))};
}

// A pixel clips where its level, rounded to the table entry that it looks up, reaches the clip,
// so the retone takes a share of the step at exactly the pixels that the cells count. The frames
// are flat; a channel a fraction of a level below the clip rounds up to it, and one a fraction
// above the level below rounds down. The bottom row of cells is half a cell high.
TEST_F(ClippedTailsTest, APixelClipsWhereTheRetoneTakesItsStep) {
  const cv::Size size(64, 48);
  constexpr int kDark = 100;  // the dark frame's grey
  // 200 at kDarkeningClip - 1, and a step of 40 above it.
  const cv::Mat lut =
      table_of(CV_8U, [](int level) { return level < kDarkeningClip ? level - 51 : 240; });
  const ToneCurves curves = {lut, lut, lut};
  const cv::Mat still(size / 4, CV_8UC1, cv::Scalar(255));
  const struct {
    int y, u, v;
    std::array<bool, 3> clips;  // blue, green and red
  } cases[] = {
      {252, 128, 128, {true, true, true}},    {251, 128, 128, {false, false, false}},
      {250, 129, 128, {true, false, false}},   // blue at 251.77
      {250, 128, 129, {false, false, false}},  // red at 251.40
      {249, 130, 128, {true, false, false}},   // blue at 252.55
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(&c - cases);
    const Burst burst({flat_frame(size, kDark, 128, 128), flat_frame(size, c.y, c.u, c.v)});
    const ClippedTails tails = clipped_tails(burst, upload_curves(curves), still);
    ASSERT_EQ(tails.cells, cv::Size(2, 2));
    for (const int row : {0, 1}) {
      const int pixels = row == 0 ? 32 * 32 : 32 * 16;
      for (int k = 0; k < 3; ++k) {
        const ClippedTail& tail = tails(row, 1)[k];
        const int clipped = c.clips[k] ? pixels : 0;
        EXPECT_EQ(tail.clipped, clipped) << row << " " << k;
        EXPECT_EQ(tail.rises, 40 * clipped);
        EXPECT_EQ(tail.tail, kDark * clipped);
      }
    }
    // With no share of the step, a clipped channel keeps the entry below the clip.
    const GpuFrame& reference = burst.frames[1];
    ClImage y(size, CV_8UC1), uv(size / 2, CV_8UC2);
    const ClImage luts[] = {ClImage(lut), ClImage(lut), ClImage(lut)};
    const ClImage none(cv::Mat(2, 2, CV_8UC1, cv::Scalar(0)));
    const ClImage shares[] = {none.clone(), none.clone(), none.clone()};
    ocl_yuv_bgr_lut_clipped_share_yuv(*reference.y, *reference.uv, y, uv, luts, shares,
                                      kDarkeningClip);
    const float u = c.u - 128.0f, v = c.v - 128.0f;
    const float levels[] = {c.y + 1.773f * u, c.y - 0.344f * u - 0.714f * v, c.y + 1.403f * v};
    const float weights[] = {0.114f, 0.587f, 0.299f};
    float luma = 0;
    for (int k = 0; k < 3; ++k) {
      luma += weights[k] * (c.clips[k] ? 200 : lut.at<uint8_t>(cvRound(levels[k])));
    }
    EXPECT_TRUE(matches(y, cv::Mat(size, CV_8UC1, cvRound(luma)), 1));
  }
}

}  // namespace
}  // namespace qohdr::test

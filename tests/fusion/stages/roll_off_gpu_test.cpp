#include <opencv2/core.hpp>

#include "fusion/stages/pyramid_blend.h"
#include "tests/support/gpu_fixture.h"

namespace qohdr::test {
namespace {

using RollOff = GpuTest;

// A sunlit sail rising past white, and pale highlights well beyond its reach. A frame of a size
// that is no multiple of eight has the sail in its corner, where the last blocks of the tops are
// only partly inside the picture.
struct Layout {
  cv::Size size;
  cv::Rect sail;
  cv::Rect far;
};

const Layout kLayouts[] = {
    {{1024, 768}, {160, 320, 96, 96}, {640, 0, 384, 768}},
    {{1021, 766}, {925, 670, 96, 96}, {0, 0, 384, 766}},
};

// Mid-tones rising from left to right, the sail from 236 to `sail_top` across it, and the far
// side's highlights from 220 to 250 down it.
cv::Mat1f scene(const Layout& layout, float sail_top) {
  const cv::Rect& sail = layout.sail;
  cv::Mat1f levels(layout.size);
  levels.forEach([&](float& level, const int* at) {
    const int row = at[0], col = at[1];
    level = 60 + 100.0f * col / layout.size.width;
    if (sail.contains({col, row})) {
      level = 236 + (sail_top - 236) * (col - sail.x) / (sail.width - 1.0f);
    }
    if (layout.far.contains({col, row})) level = 220 + 30.0f * row / (layout.size.height - 1);
  });
  return levels;
}

// A bright area that the collapse carries past white comes back within it and keeps rising there,
// where clipping would leave its brighter half flat; what lies beyond its reach is left as it was,
// and so is a picture that stays within white.
TEST_F(RollOff, AnAreaPastWhiteBendsBelowItAndNothingFarFromItMoves) {
  for (const Layout& layout : kLayouts) {
    for (const float sail_top : {250.0f, 280.0f, 320.0f}) {
      const cv::Mat1f levels = scene(layout, sail_top);
      ClImage fused = upload_as(levels, kHalf);
      const cv::Mat1f before = fused.to_mat();
      roll_off_above_white_nearby(fused);
      const cv::Mat1f after = fused.to_mat();
      const std::string where = std::to_string(layout.size.width) + " wide, sail up to " +
                                std::to_string(static_cast<int>(sail_top));

      double lowest = 0, brightest = 0;
      cv::minMaxLoc(after, &lowest, &brightest);
      EXPECT_LE(brightest, 255.5) << where;
      const cv::Rect& sail = layout.sail;
      const cv::Mat1f sail_row =
          after.row(sail.y + sail.height / 2).colRange(sail.x, sail.x + sail.width);
      for (int c = 1; c < sail_row.cols; ++c) {
        ASSERT_GE(sail_row(c), sail_row(c - 1)) << where << ", column " << c;
      }
      // Clipped, the last quarter of the sail would be flat white.
      const int last = sail_row.cols - 1;
      EXPECT_GE(sail_row(last) - sail_row(last * 3 / 4), 1) << where;
      EXPECT_EQ(cv::norm(after(layout.far), before(layout.far), cv::NORM_INF), 0) << where;
      if (sail_top <= 255) {
        EXPECT_EQ(cv::norm(after, before, cv::NORM_INF), 0) << where;
      }
    }
  }
}

}  // namespace
}  // namespace qohdr::test

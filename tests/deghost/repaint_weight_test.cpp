#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "deghost/channels.h"
#include "deghost/dark_repaint.h"
#include "deghost/weight_ramp.h"

namespace qohdr {
namespace {

// The repaint fades out beyond what moved, where noise moves the mask's verdict; but a shaken take
// marks the frame's mirrored border moved, and the fade from there would spread the prediction
// over what lies along the edge. A thing on the bottom edge is repainted whole and no further; the
// same thing set off the edge fades out beside it.
TEST(RepaintWeight, FadesOutBesideWhatMovedButNotInFromTheFramesEdge) {
  const cv::Size binned(128, 96);
  const cv::Mat reference(binned, CV_8UC3, cv::Scalar::all(100));
  const struct {
    int rise;  // binned pixels between the thing and the bottom edge
    bool fades;
  } cases[] = {{0, false}, {2, false}, {24, true}};
  for (const auto& [rise, fades] : cases) {
    cv::Mat moved = cv::Mat::zeros(binned, CV_8UC1);
    const cv::Rect thing(56, binned.height - 6 - rise, 16, 6);
    moved(thing).setTo(kMarked);
    const cv::Mat weight = repaint_weight(moved, {}, reference);
    EXPECT_EQ(cv::countNonZero(weight(thing) != kFullWeight), 0) << rise;
    cv::Mat beside = weight.clone();
    beside(thing).setTo(0);
    EXPECT_EQ(cv::countNonZero(beside) > 0, fades) << rise;
  }
}

// Beside a small patch of water that moved, a fade that started at the share of its square that the
// patch fills would step from whole to a third or less at the patch's edge, a hard-edged block in
// the water. Asked to, it starts whole at the edge of every patch, large or small, and ends as far
// off as the other fade.
TEST(RepaintWeight, FadeFromTheEdgeStartsWholeBesideASmallPatch) {
  const cv::Size binned(96, 96);
  const cv::Mat reference(binned, CV_8UC3, cv::Scalar::all(100));
  for (const int side : {2, 4, 20}) {
    cv::Mat moved = cv::Mat::zeros(binned, CV_8UC1);
    const cv::Rect patch(40, 40, side, side);
    moved(patch).setTo(kMarked);
    const cv::Mat weight = repaint_weight(moved, {}, reference, /*from_the_edge=*/true);
    const cv::Mat stepped = repaint_weight(moved, {}, reference);
    EXPECT_LT(stepped.at<uint8_t>(patch.y + side / 2, patch.x + side), kFullWeight * 3 / 4) << side;
    EXPECT_EQ(stepped.at<uint8_t>(patch.y + side / 2, patch.x + side + 6), 0) << side;
    const int right = patch.x + side;  // the first column beyond the patch
    const int row = patch.y + side / 2;
    EXPECT_GE(weight.at<uint8_t>(row, right), kFullWeight * 3 / 4) << side;
    EXPECT_GT(weight.at<uint8_t>(row, right + 2), weight.at<uint8_t>(row, right + 4)) << side;
    EXPECT_GT(weight.at<uint8_t>(row, right + 5), 0) << side;
    EXPECT_EQ(weight.at<uint8_t>(row, right + 6), 0) << side;
  }
}

// The longest exposure's water brightens into a glare that clips, and the masks, which trust the
// darker frames within the white, mark its moved waves only up to the clip. A repaint from it that
// stood whole up to there would step to nothing at the clip's edge, a straight seam between its
// smooth glare and the frame's waves. It gives way as the reference nears white, by small steps
// that the glare's grain does not break up, and stands whole where the reference is well below
// white, on what moved within the white and on a small light that the reference clips solidly.
TEST(RepaintWeight, FromTheLongestExposureGivesWayAsTheReferenceNearsWhite) {
  const cv::Size binned(96, 64);
  constexpr int kClip = 56;  // the first column that the reference clips
  cv::Mat reference(binned, CV_8UC3);
  for (int x = 0; x < binned.width; ++x) {
    const int level = x < kClip ? 150 + 100 * x / kClip : 255;  // 150 to 248, then clipped
    reference.col(x).setTo(cv::Scalar::all(level));
  }
  // The glare's grain: within a few pixels of the clip every other pixel clips already.
  for (int y = 0; y < binned.height; ++y) {
    for (int x = kClip - 6 + y % 2; x < kClip; x += 2)
      reference.at<cv::Vec3b>(y, x) = {255, 255, 255};
  }
  const cv::Rect lamp(42, 4, 4, 4);  // a small light that the reference clips, in the glare
  reference(lamp).setTo(cv::Scalar::all(255));
  cv::Mat moved = cv::Mat::zeros(binned, CV_8UC1);
  moved(cv::Rect(8, 16, kClip - 8, 32)).setTo(kMarked);  // the waves up to the clip
  moved(cv::Rect(76, 24, 8, 16)).setTo(kMarked);         // a thing within the white
  moved(lamp).setTo(kMarked);
  const cv::Mat weight = repaint_weight(moved, {}, reference, /*from_the_edge=*/true);
  const int row = 32;
  EXPECT_EQ(weight.at<uint8_t>(row, 16), kFullWeight);  // level 178
  EXPECT_EQ(weight.at<uint8_t>(row, 80), kFullWeight);
  EXPECT_EQ(cv::countNonZero(weight(lamp) != kFullWeight), 0);
  EXPECT_LT(weight.at<uint8_t>(row, kClip - 1), kFullWeight / 8);
  int steepest = 0;
  for (int x = 16; x < kClip + 4; ++x) {
    steepest =
        std::max(steepest, std::abs(weight.at<uint8_t>(row, x + 1) - weight.at<uint8_t>(row, x)));
  }
  EXPECT_LE(steepest, kFullWeight / 8);
  // The normal capture's reference shows the waves, and its repaint keeps to the moved pixels.
  const cv::Mat stepped = repaint_weight(moved, {}, reference);
  EXPECT_EQ(stepped.at<uint8_t>(row, kClip - 1), kFullWeight);
}

}  // namespace
}  // namespace qohdr

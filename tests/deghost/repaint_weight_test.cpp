#include <gtest/gtest.h>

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

}  // namespace
}  // namespace qohdr

// The body that moved by itself, found in a level-1 flow against the camera's motion.
#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include "align/flow/moved_body.h"

namespace qohdr::test {
namespace {

const cv::Size kGrid(128, 96);           // cells of a level-1 flow
constexpr int kCell = 16;                // luma pixels to a cell, along either side
const cv::Point kHeadCentre(64, 52);     // in cells
constexpr int kHeadRadius = 25;          // cells: 16 % of the grid
const cv::Point2f kHeadStep(-3, -1.8f);  // level-1 pixels beyond the camera's motion
const cv::Point2f kShake(4, -3);         // level-1 pixels

cv::Mat head_cells(int margin = 0) {
  cv::Mat cells(kGrid, CV_8UC1, cv::Scalar(0));
  cv::circle(cells, kHeadCentre, kHeadRadius + margin, 255, cv::FILLED);
  return cells;
}

Flow uniform(cv::Point2f motion) {
  return {cv::Mat1f(kGrid, motion.x), cv::Mat1f(kGrid, motion.y)};
}

// The searched flow of a frame that the camera moved by `camera`, whose head moved on by the head's
// step, except where the search found nothing and stayed at no motion.
Flow searched(cv::Point2f camera, const cv::Mat& nothing_found = {}) {
  Flow flow = uniform(camera);
  flow.x.setTo(camera.x + kHeadStep.x, head_cells());
  flow.y.setTo(camera.y + kHeadStep.y, head_cells());
  if (!nothing_found.empty()) flow.clear(nothing_found);
  return flow;
}

// A reference of mid grey, white over `clipped` cells.
cv::Mat reference(const cv::Mat& clipped = {}) {
  cv::Mat luma(kGrid * kCell, CV_8UC1, cv::Scalar(128));
  if (!clipped.empty()) {
    cv::Mat pixels;
    cv::resize(clipped, pixels, luma.size(), 0, 0, cv::INTER_NEAREST);
    luma.setTo(255, pixels);
  }
  return luma;
}

// A head that moved a few pixels by itself is found whether the camera was held still or shook, as
// what moved beyond the camera's motion. Where the camera's global step followed a head that fills
// the frame, the still background leaves that motion as one, and the head's clipped hair, where the
// search found nothing, seems to move with it: that background is no body, for the search left it
// where it started.
TEST(MovedBody, IsWhatMovedBeyondTheCamerasMotion) {
  cv::Mat upper_half = head_cells();
  upper_half(cv::Rect(0, kHeadCentre.y, kGrid.width, kGrid.height - kHeadCentre.y)) = 0;
  const struct {
    const char* name;
    Flow searched;
    Flow camera;  // empty: held still
    cv::Mat clipped;
    bool found;  // the head, else nothing
  } kCases[] = {
      {"held still", searched({}), {}, {}, true},
      {"held by hand", searched(kShake), uniform(kShake), {}, true},
      {"the step followed the head", searched({}, upper_half), uniform(kHeadStep), upper_half,
       false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const cv::Mat body = moved_body_cells(c.searched, reference(c.clipped), c.camera);
    if (c.found) {
      EXPECT_EQ(cv::countNonZero(head_cells(-1) & ~body), 0);
      EXPECT_EQ(cv::countNonZero(body & ~head_cells(1)), 0);
    } else {
      EXPECT_EQ(cv::countNonZero(body), 0);
    }
  }
}

}  // namespace
}  // namespace qohdr::test

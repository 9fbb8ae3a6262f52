/*
 * Checks how black borders of a reference frame are detected and painted over, on small synthetic
 * planes with known values. find_black_margins compares the reference's luma with the other frames
 * and gives a count of lines per side; fill_black_margins takes such counts and rewrites luma and
 * chroma in place. The first two tests try each step alone, the last feeds one into the other.
 */
#include "align/black_margins.h"

#include <gtest/gtest.h>

#include <opencv2/core.hpp>
#include <vector>

namespace qohdr::test {
namespace {

const cv::Size kFrame(64, 48);

// A bright sky whose first rows are black, then softened as a resampled frame shows them.
cv::Mat reference_with_black_top() {
  cv::Mat y(kFrame, CV_8UC1, cv::Scalar(254));
  y.row(0).setTo(0);
  y.row(1).setTo(46);
  y.row(2).setTo(176);
  return y;
}

TEST(BlackMargins, AreFoundOnlyWhereADarkerFrameShowsLight) {
  const cv::Mat sky = reference_with_black_top();
  const cv::Mat darker_sky(kFrame, CV_8UC1, cv::Scalar(110));
  cv::Mat darker_night = darker_sky.clone();
  darker_night.rowRange(0, 3).setTo(2);
  cv::Mat black_right(kFrame, CV_8UC1, cv::Scalar(200));
  black_right.col(kFrame.width - 1).setTo(3);
  // A reference that is darker than the other frame has its own shadows at the edge.
  const cv::Mat brighter(kFrame, CV_8UC1, cv::Scalar(255));
  cv::Mat dark_top(kFrame, CV_8UC1, cv::Scalar(90));
  dark_top.rowRange(0, 6).setTo(4);

  const struct {
    const char* what;
    cv::Mat reference;
    cv::Mat other;
    BlackMargins expected;
  } cases[] = {
      {"black and softened rows", sky, darker_sky, {.top = 3}},
      {"a column at the right", black_right, darker_sky, {.right = 1}},
      {"black in every frame", sky, darker_night, {}},
      {"only a brighter frame shows light", dark_top, brighter, {}},
      {"no margin", cv::Mat(kFrame, CV_8UC1, cv::Scalar(254)), darker_sky, {}},
  };
  for (const auto& c : cases) {
    const std::vector<cv::Mat> others = {c.other};
    const BlackMargins found = find_black_margins(c.reference, others);
    // A case that names one side still has the other three compared.
    EXPECT_EQ(found.top, c.expected.top) << c.what;
    EXPECT_EQ(found.bottom, c.expected.bottom) << c.what;
    EXPECT_EQ(found.left, c.expected.left) << c.what;
    EXPECT_EQ(found.right, c.expected.right) << c.what;
  }
}

TEST(BlackMargins, TakeTheFirstLineOfPicture) {
  cv::Mat y = reference_with_black_top();
  // Differs from the 254 below, so a fill taken from row 4 would show.
  y.row(3).setTo(250);
  cv::Mat uv(kFrame / 2, CV_8UC2, cv::Scalar(128, 128));
  // A chroma row spans two luma rows, so a margin of three luma rows reaches into chroma row 1
  // (luma rows 2 and 3). Row 2 is the first wholly inside the picture: rows 0 and 1 must take its
  // colour, and row 3 must keep 128.
  uv.row(2).setTo(cv::Scalar(120, 140));
  fill_black_margins(y, uv, {.top = 3});
  for (int row = 0; row < 4; ++row) EXPECT_EQ(cv::countNonZero(y.row(row) != 250), 0) << row;
  EXPECT_EQ(cv::countNonZero(y.row(4) != 254), 0);
  for (int row = 0; row < 3; ++row) {
    EXPECT_EQ(cv::norm(uv.row(row), cv::Mat(1, uv.cols, CV_8UC2, cv::Scalar(120, 140))), 0) << row;
  }
  EXPECT_EQ(uv.at<cv::Vec2b>(3, 0), cv::Vec2b(128, 128));
}

// A frame one row high has no chroma row: its luma's margin is filled all the same.
TEST(BlackMargins, AreFilledInAFrameOneRowHigh) {
  cv::Mat y(1, 64, CV_8UC1, cv::Scalar(200));
  y.colRange(60, 64).setTo(0);
  const std::vector<cv::Mat> others = {cv::Mat(y.size(), CV_8UC1, cv::Scalar(100))};
  const BlackMargins margins = find_black_margins(y, others);
  ASSERT_EQ(margins.right, 4);
  // Integer division makes this 32 x 0, an empty plane.
  cv::Mat uv(y.size() / 2, CV_8UC2);
  fill_black_margins(y, uv, margins);
  EXPECT_EQ(cv::countNonZero(y != 200), 0);
}

}  // namespace
}  // namespace qohdr::test

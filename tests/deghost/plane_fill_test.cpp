#include <gtest/gtest.h>

#include <cstring>
#include <opencv2/imgproc.hpp>

#include "deghost/low_light/plane_fill.h"
#include "tests/deghost/blurred_plane.h"

namespace qohdr::test {
namespace {

// Bit for bit the blurs' plane at the pixels asked for, and nought at the rest: over surfaces
// smaller than the nearest window and wider than the widest, of odd and even sides, whose lenders
// surround the place, lie on one side of it, lie scattered or lie along a narrow strip.
TEST(PlaneFromLenders, IsThePlaneThatTheBlursOfItsTermsGive) {
  struct Case {
    const char* name;
    cv::Size size;
    cv::Rect lost;           // no lender here; the plane is asked for here
    cv::Rect lending;        // lenders only here
    double scattered_share;  // of the lenders left out at random
  };
  const Case cases[] = {
      {"lenders all round", {301, 211}, {120, 80, 60, 50}, {0, 0, 301, 211}, 0},
      {"lenders on one side", {300, 210}, {0, 120, 300, 90}, {0, 0, 300, 120}, 0},
      {"scattered lenders", {255, 97}, {100, 20, 50, 50}, {0, 0, 255, 97}, 0.9},
      {"a narrow strip", {180, 140}, {0, 6, 180, 134}, {0, 0, 180, 6}, 0},
      {"smaller than a window", {5, 4}, {2, 1, 2, 2}, {0, 0, 5, 4}, 0},
      {"wider than every window", {700, 60}, {300, 0, 100, 60}, {0, 0, 700, 60}, 0.5},
  };
  cv::RNG rng(11);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    cv::Mat values(c.size, CV_8UC3), chance(c.size, CV_32FC1);
    rng.fill(values, cv::RNG::UNIFORM, 0, 256);
    rng.fill(chance, cv::RNG::UNIFORM, 0, 1);
    cv::Mat lenders(c.size, CV_8UC1, cv::Scalar(0)), wanted = lenders.clone();
    lenders(c.lending).setTo(255);
    lenders.setTo(0, chance < c.scattered_share);
    lenders(c.lost).setTo(0);
    wanted(c.lost).setTo(255);
    ASSERT_GT(cv::countNonZero(lenders), 0);

    const cv::Mat plane = plane_from_lenders(values, lenders, wanted, 1e-3);
    cv::Mat expected = blurred_plane(values, lenders, 1e-3);
    expected.setTo(cv::Scalar::all(0), ~wanted);
    ASSERT_EQ(plane.type(), CV_32FC3);
    ASSERT_EQ(plane.size(), c.size);
    EXPECT_EQ(std::memcmp(plane.data, expected.data, expected.total() * expected.elemSize()), 0);
    EXPECT_GT(cv::countNonZero(expected.reshape(1)), 0);
  }
}

}  // namespace
}  // namespace qohdr::test

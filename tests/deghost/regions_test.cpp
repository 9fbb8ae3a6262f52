/*
 * Pins how ghost regions are joined, spread and filled in, on images small enough to work out by
 * hand. The functions change their argument in place, and their masks differ in sense:
 * regions_union marks with 255, while for expand_mask a ghost is 0, and for myinpaint a hole is 0
 * and a source 255.
 */
#include "deghost/regions.h"

#include "tests/deghost/images.h"
#include "tests/support/gpu_fixture.h"

namespace qohdr::test {
namespace {

using Mask = cv::Mat_<uint8_t>;

TEST(Regions, StrongRegionsGrowThroughEdgesButNotCorners) {
  // 221 starts a region and 220 does not; 101 joins one and 100 does not. The 127 below the 101
  // shares an edge with it and is taken, but the next one down touches only a corner.
  cv::Mat merged = (Mask(3, 5) << 221, 101, 100, 127, 220,  //
                    0, 127, 0, 0, 0,                        //
                    0, 0, 127, 0, 255);
  regions_union(merged);
  EXPECT_TRUE(matches(merged, (Mask(3, 5) << 255, 255, 100, 127, 220,  //
                               0, 255, 0, 0, 0,                        //
                               0, 0, 127, 0, 255)));
}

TEST(Regions, GhostsTakeARegionByCountOrByShare) {
  const struct {
    int area, ghosts, min_count;
    float min_ratio;
    bool taken;
  } cases[] = {
      {1000, 100, 500, 0.9f, true}, {1000, 99, 1, 0.1f, false}, {50, 10, 10, 0.2f, true},
      {50, 10, 10, 0.25f, false},   {50, 10, 11, 0.2f, false},
  };
  // 100 ghosts take a region whatever the limits; fewer must reach both min_count and min_ratio,
  // so 99 of 1000 fail a share of 0.1. The marks of all maps count as one region: its part from
  // column 20 on is taken too.
  for (const auto& c : cases) {
    const cv::Size size(1010, 1);
    std::vector<cv::Mat> maps = {Mask(size, 0), Mask(size, 0), Mask(size, 0)};
    maps[0].colRange(0, 20).setTo(1);
    maps[2].colRange(20, c.area).setTo(2);
    cv::Mat mask = Mask(size, 255);
    mask.colRange(0, c.ghosts).setTo(0);
    expand_mask(cv::Mat(size, CV_8UC3), mask, maps, c.min_count, c.min_ratio);
    EXPECT_EQ(cv::countNonZero(mask == 0), c.taken ? c.area : c.ghosts) << &c - cases;
  }
}

// Inpaints a row whose dark image holds the column numbers, and returns those.
std::vector<uint8_t> inpainted_row(const std::vector<uint8_t>& guide,
                                   const std::vector<uint8_t>& mask, int radius) {
  cv::Mat dark(1, guide.size(), CV_8UC3);
  cv::Mat light(dark.size(), CV_8UC3);
  for (int x = 0; x < dark.cols; ++x) {
    dark.at<cv::Vec3b>(x) = cv::Vec3b::all(x);
    light.at<cv::Vec3b>(x) = cv::Vec3b::all(guide[x]);
  }
  // A vector becomes a matrix of one column, hence the transpose.
  myinpaint(dark, light, cv::Mat(mask).t(), radius);
  cv::extractChannel(dark, dark, 2);
  return dark;
}

TEST(Inpaint, HolesTakeTheSourceThatLooksMostAlike) {
  // The radius counts from the hole's border, not from each pixel: in the first case column 1
  // takes column 4 at radius 1. Pixels of 128 are neither filled nor used as sources.
  const struct {
    std::vector<uint8_t> guide, mask;
    int radius;
    std::vector<uint8_t> taken_from;
  } cases[] = {
      {{10, 80, 20, 50, 90}, {255, 0, 0, 0, 255}, 1, {0, 4, 0, 0, 4}},  // a tie goes to the first
      {{10, 90, 10, 10, 90}, {255, 0, 255, 0, 255}, 1, {0, 0, 2, 2, 4}},
      {{10, 0, 10, 0, 90}, {255, 128, 0, 128, 255}, 1, {0, 1, 2, 3, 4}},
      {{10, 0, 80, 0, 90}, {255, 128, 0, 128, 255}, 2, {0, 1, 4, 3, 4}},
  };
  for (const auto& c : cases) EXPECT_EQ(inpainted_row(c.guide, c.mask, c.radius), c.taken_from);
}

TEST(Inpaint, TheBudgetBoundsTheWork) {
  // A hole of 100 rows under a row of 1000 sources: each pixel costs 1000 comparisons.
  cv::Mat mask = Mask(101, 1000, uint8_t{0});
  mask.row(0).setTo(255);
  cv::Mat dark(mask.size(), CV_8UC3, cv::Scalar::all(0));
  dark.row(0).setTo(cv::Scalar(7, 0, 0));
  myinpaint(dark, dark.clone(), mask, 1);
  // Only blue is set, so each filled pixel counts once: 3001 pixels at 1000 comparisons pass three
  // million, and the rest of the hole stays black.
  EXPECT_EQ(cv::countNonZero(dark.rowRange(1, 101).reshape(1)), 3001);
}

}  // namespace
}  // namespace qohdr::test

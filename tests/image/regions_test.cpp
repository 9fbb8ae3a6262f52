/*
 * Compares the region functions with what OpenCV's component labelling gives for the same noise,
 * and the sky mask with a drawn scene. The functions differ in connectivity and in the order of
 * their cells, so the tests fix both. Label 0 is OpenCV's background, which is why label loops
 * begin at 1 and counts drop by one.
 */
#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>
#include <set>

#include "image/blocks.h"
#include "image/components.h"
#include "image/sky_mask.h"
#include "tests/neon/images.h"

namespace qohdr::test {
namespace {

// The mask without its components of fewer than min_size pixels, by OpenCV.
cv::Mat large_components(const cv::Mat& mask, int connectivity, int min_size) {
  cv::Mat labels, stats, centres, kept = mask.clone();
  const int count = cv::connectedComponentsWithStats(mask, labels, stats, centres, connectivity);
  for (int label = 1; label < count; ++label) {
    if (stats.at<int>(label, cv::CC_STAT_AREA) < min_size) kept.setTo(0, labels == label);
  }
  return kept;
}

TEST(Regions, SmallOnesAreClearedAsOpenCvFindsThem) {
  cv::Mat specks = noise({83, 61}, CV_8U);
  specks.setTo(0, specks > 100);
  cv::Mat mask = as_view(specks), labels;
  remove_small_blobs(mask, 5);
  // The two thresholds are read differently: remove_small_blobs with 5 clears components of up to
  // 5 pixels, keep_only_bigsize with 6 keeps those from 6 on, so both match a minimum of 6.
  EXPECT_TRUE(matches(mask, large_components(specks, 4, 6)));

  mask = as_view(specks);
  std::vector<Block> blocks(7);
  keep_only_bigsize(mask, blocks, 6);
  EXPECT_TRUE(matches(mask, large_components(specks, 8, 6)));
  EXPECT_EQ(std::ssize(blocks), cv::connectedComponents(mask, labels, 8) - 1);
}

TEST(Regions, ComponentsAreListedBreadthFirstAndBlocksDepthFirst) {
  std::vector<std::vector<cv::Point>> components;
  find_connected_components(cv::Mat1b(3, 3, 255), components);
  // Points are (x, y), ordered by their steps from the corner, the one below before the one to the
  // right: (0, 1), then (1, 0).
  const std::vector<cv::Point> points = {{0, 0}, {0, 1}, {1, 0}, {0, 2}, {1, 1},
                                         {2, 0}, {1, 2}, {2, 1}, {2, 2}};
  ASSERT_EQ(components.size(), 1u);
  EXPECT_EQ(components[0], points);

  cv::Mat mask = cv::Mat::ones(2, 3, CV_8U);
  std::vector<Block> blocks;
  keep_only_bigsize(mask, blocks, 0);
  ASSERT_EQ(blocks.size(), 1u);
  // Cells are (row, column). Each touches the one before it, and three of the five steps are
  // diagonal, such as (0, 0) to (1, 1).
  EXPECT_EQ(blocks[0], Block({{0, 0}, {1, 1}, {1, 0}, {0, 1}, {1, 2}, {0, 2}}));
}

TEST(Regions, BlocksGrowIntoTheComponentsThatHoldThem) {
  const cv::Mat levels = noise({83, 61}, CV_8U), grown = levels < 95;
  cv::Mat seeds = levels < 50, labels, stats, centres;
  std::vector<Block> blocks;
  keep_only_bigsize(seeds, blocks, 4);
  cv::connectedComponentsWithStats(grown, labels, stats, centres, 8);

  const std::vector<Block> regrown = recalc_block_and_sort(grown, blocks);
  std::set<int> seen;
  for (const Block& block : blocks) {
    const int label = labels.at<int>(block[0].r, block[0].c);
    // Several blocks may lie in one component, which is regrown once, in the place of its first
    // block: blocks in components 4, 4 and 9 would give 4 at index 0 and 9 at index 1.
    if (!seen.insert(label).second) continue;
    const Block& component = regrown.at(seen.size() - 1);
    const int* expected = stats.ptr<int>(label);
    EXPECT_EQ(component[0], block[0]);
    EXPECT_EQ(block_bounding_rect(component),
              cv::Rect(expected[0], expected[1], expected[2], expected[3]));
    EXPECT_EQ(std::ssize(component), expected[cv::CC_STAT_AREA]);
  }
  EXPECT_EQ(regrown.size(), seen.size());
  EXPECT_LT(regrown.size(), blocks.size());
  EXPECT_THROW(recalc_block_and_sort(seeds, regrown), cv::Exception);
}

// Seeds fall on the mask and off it; the diagonal steps of the noise join regions 8-connected.
TEST(Regions, ThoseTouchingASeedAreWholeAndTheOthersLeftOut) {
  const cv::Mat mask = noise({83, 61}, CV_8U) < 110;
  const cv::Mat seed = noise({83, 61}, CV_8U, 12345) > 250;
  cv::Mat labels, expected = cv::Mat::zeros(mask.size(), CV_8U);
  const int count = cv::connectedComponents(mask, labels, 8);
  for (int label = 1; label < count; ++label) {
    const cv::Mat region = labels == label;
    if (cv::countNonZero(region & seed) > 0) expected.setTo(255, region);
  }
  // The noise has to supply seeds off the mask, touched regions and untouched ones, or the
  // comparison would prove little.
  ASSERT_GT(cv::countNonZero(seed & ~mask), 0);
  ASSERT_GT(cv::countNonZero(expected), 0);
  ASSERT_GT(cv::countNonZero(mask & ~expected), 0);
  EXPECT_TRUE(matches(regions_touching(mask, seed), expected));
}

TEST(SkyMask, CoversOnlyTheLargeDarkSmoothArea) {
  cv::Mat1b y(480, 640, 150);
  EXPECT_EQ(cv::countNonZero(get_rough_sky_mask(y)), 0);

  const cv::Rect sky(0, 0, 640, 96), patch(0, 160, 128, 112), wall(192, 160, 448, 112);
  const cv::Rect foliage(0, 400, 640, 80);
  // The patch is as dark as the sky but smaller, the wall is large but brighter, and the foliage
  // is dark but rough.
  y(sky) = 10;
  y(patch) = 10;
  y(wall) = 40;
  cv::resize(noise({160, 20}, CV_8U, 1, 0, 21), y(foliage), foliage.size(), 0, 0,
             cv::INTER_NEAREST);
  y(20, 300) = 60;  // a star
  const cv::Mat1b mask = get_rough_sky_mask(y);
  // Rows 48 to 95 are left unchecked, which gives the mask's lower edge some room; the one unset
  // pixel above them is the star.
  EXPECT_EQ(cv::countNonZero(mask.rowRange(0, 48) != 255), 1);
  EXPECT_EQ(mask(20, 300), 0);
  EXPECT_EQ(cv::countNonZero(mask.rowRange(96, 480)), 0);
}

}  // namespace
}  // namespace qohdr::test

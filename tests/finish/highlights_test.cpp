/*
 * Covers the treatment of blown highlights, from finding them to toning them down. Detection takes
 * three exposures, marks highlights and the gaps near them, ties gaps to blocks by connectivity,
 * lets block edges absorb close gaps and gives the rest a soft weight. Suppression then takes the
 * blocks and that weight, reads a ring around each block and compresses the block's range. The
 * stages are tested one by one with exact numbers, and calc_oes_mask runs the detection as a
 * whole.
 */
#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "finish/highlights/dump.h"
#include "finish/highlights/gaps.h"
#include "finish/highlights/over_exposure.h"
#include "finish/highlights/suppress.h"
#include "tests/support/gpu_fixture.h"
#include "tests/support/refusal.h"
#include "tests/support/settings.h"

namespace qohdr::test {
namespace {

Block block_of(cv::Rect area) {
  Block block;
  for (int16_t r = area.y; r < area.br().y; ++r) {
    for (int16_t c = area.x; c < area.br().x; ++c) block.push_back({r, c});
  }
  return block;
}

TEST(Suppression, CompressesABlockFromItsSurroundingsUpAsFarAsItsWeightSays) {
  const cv::Rect area(5, 5, 4, 1);
  // The surroundings' 1408 stays fixed and the brightest value, 8320, comes down to 8128, which is
  // level 255 as (255 - 128) * 64. At full weight 2048 thus becomes 1408 + 640 * 6720 / 6912 =
  // 2030. Weight 0 still compresses a little, and 0.5 lands halfway.
  const std::pair<float, cv::Matx<int16_t, 1, 4>> cases[] = {{1, {2030, 3274, 3896, 8128}},
                                                             {0.5f, {2036, 3293, 3921, 8195}},
                                                             {0, {2042, 3311, 3946, 8262}}};
  for (const auto& [weight, compressed] : cases) {
    cv::Mat1s img(20, 20, 1408), expected = img.clone();
    cv::Mat(cv::Matx<int16_t, 1, 4>(2048, 3328, 3968, 8320)).copyTo(img(area));
    cv::Mat(compressed).copyTo(expected(area));
    over_exposure_suppress(cv::Mat1f(20, 20, weight), {block_of(area)}, img, 64);
    EXPECT_TRUE(matches(img, expected)) << weight;
  }
}

TEST(Suppression, LeavesAloneWhatIsNotBeyondWhiteOrHasNoSurroundings) {
  const cv::Mat1f weight(8, 8, 1);
  cv::Mat1s img(8, 8, 9000);
  // The block fills the image, so there is no ring to take a level from.
  over_exposure_suppress(weight, {block_of({0, 0, 8, 8})}, img, 64);
  EXPECT_TRUE(matches(img, cv::Mat1s(8, 8, 9000)));

  img = 0;
  // 8000 is below 8128, the value of white, so this block stays although it has a ring.
  img(3, 3) = 8000;
  over_exposure_suppress(weight, {block_of({2, 2, 2, 2})}, img, 64);
  EXPECT_EQ(img(3, 3), 8000);
  expect_refusals({{"weight.type()", [&] {
                      // Row 8 is one past the last row of the image.
                      over_exposure_suppress(weight, {{{8, 0}}}, img, 64);
                    }}});
}

TEST(Suppression, TheRingFollowsEightRaysOutOfTheBlock) {
  const cv::Size size(12, 11);
  // The order counts too: down, right, then diagonal, each ray from the block outwards.
  EXPECT_EQ(get_surrounding_points(size, 2, {{0, 0}}),
            Block({{1, 0}, {2, 0}, {0, 1}, {0, 2}, {1, 1}, {2, 2}}));
  EXPECT_EQ(get_surrounding_points(size, 2, {{10, 11}}).size(), 6u);
  EXPECT_EQ(get_surrounding_points(size, 2, {{5, 5}}).size(), 16u);
  // Points that several rays reach are listed once, and block pixels are left out: a 3 x 4 area
  // less 2 gives 10.
  EXPECT_EQ(get_surrounding_points(size, 1, {{5, 5}, {5, 6}}).size(), 10u);
  // The 5 x 8 area less the block has 36 points, but four of them lie on no ray.
  EXPECT_EQ(get_surrounding_points(size, 2, block_of({5, 5, 4, 1})).size(), 32u);
  EXPECT_TRUE(get_surrounding_points(size, 0, {{5, 5}}).empty());
}

TEST(Suppression, StartsTheLowerTheBrighterAndMoreEvenTheBlockIs) {
  const struct {
    std::vector<double> block;
    double ring_step;
    int level;
  } cases[] = {{{179.9}, 1, 109},
               {{129, 231}, 1, 100},
               {{130, 230}, 1, 90},
               {{200}, 2, 110},
               {{200}, 1, 30}};
  for (const auto& [block, ring_step, level] : cases) {
    std::vector<double> ring;
    // The ring is a ramp, so the level tells which entry was picked: 109 is the last, 100 is entry
    // 90, 90 is entry 80 and 30 is entry 20. At a step of 2, 110 is entry 50. Fractions are
    // dropped.
    for (int i = 0; i < 100; ++i) ring.push_back(10.5 + i * ring_step);
    EXPECT_EQ(calc_suppress_threshold(block, ring, 64), (level - 128) * 64);
  }
}

TEST(Suppression, CompensationRaisesOnlyBlockPixelsOfFullWeight) {
  cv::Mat1b dst({1, 4}, {200, 240, 200, 200});
  // In turn: raised to 230, already brighter, weight just short of 1, and outside the block.
  compensate_highlight(cv::Mat1b(1, 4, 230), cv::Mat1f({1, 4}, {1, 1, 0.9999f, 1}),
                       {block_of({0, 0, 3, 1})}, dst);
  EXPECT_TRUE(matches(dst, cv::Mat1b({1, 4}, {230, 240, 200, 200})));
}

TEST(OverExposure, ThresholdsFollowTheHistogramOfTheDarkExposure) {
  const struct {
    int most, bright, brightest;  // the levels of 70, 20 and 10 % of the scene
    int highlight, gap;
  } cases[] = {{5, 34, 34, 128, 128},   {20, 35, 69, 128, 188},  {20, 35, 70, 90, 138},
               {40, 150, 150, 60, 150}, {75, 199, 199, 75, 165}, {100, 150, 150, 90, 180},
               {100, 200, 200, 60, 120}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.most << " " << c.bright << " " << c.brightest);
    cv::Mat1b y0(101, 6, c.most), y1(101, 6, 255), y2(101, 6, 254);
    y0.rowRange(71, 91) = c.bright;
    y0.rowRange(91, 101) = c.brightest;
    y0.row(0) = 0;
    // Row 0 holds the probes. Column 0 reaches the highlight threshold in both exposures, column 1
    // misses it by one in y0 and column 2 in y1.
    y0(0, 0) = y0(0, 2) = c.highlight;
    y0(0, 1) = y1(0, 2) = c.highlight - 1;
    // A gap must exceed its threshold, so columns 1 and 3 fail and column 4 passes. Column 5 fails
    // because y2 is below 254.
    y1(0, 1) = y1(0, 3) = c.gap;
    y1(0, 4) = c.gap + 1;
    y2(0, 5) = 253;
    cv::Mat1b w(y0.size(), 0), gap_mask(y0.size(), 0);
    filter_y0(y0, y1, y2, w, gap_mask);
    EXPECT_TRUE(matches(w.row(0), cv::Mat1b({1, 6}, {255, 0, 0, 0, 0, 0})));
    EXPECT_TRUE(matches(gap_mask.row(0), cv::Mat1b({1, 6}, {0, 0, 0, 0, 1, 0})));
  }
}

TEST(OverExposure, EachBlockGetsTheGapsOfItsConnectedComponent) {
  const cv::Mat kinds = noise({61, 47}, CV_8U, 1, 0, 100);
  cv::Mat w = kinds < 20, labels;
  const cv::Mat gap_mask = ((kinds >= 20) & (kinds < 38)) / 255;
  std::vector<Block> blocks;
  keep_only_bigsize(w, blocks, 3);
  cv::connectedComponents(w | gap_mask, labels, 8);

  const std::vector<Gap> gaps = keep_only_connected_gaps(blocks, gap_mask, w);
  size_t listed = 0;
  for (const Block& block : blocks) {
    const cv::Mat expected = gap_mask & (labels == labels.at<int>(block[0].r, block[0].c));
    // A block without gaps gets no entry, so the list is walked with its own counter instead of
    // the block's index.
    if (cv::countNonZero(expected) == 0) continue;
    cv::Mat1b found(w.size(), 0);
    // Counting instead of setting exposes a pixel that is listed twice.
    for (const GapPixel& pixel : gaps.at(listed++)) ++found(pixel.r, pixel.c);
    EXPECT_TRUE(matches(found, expected));
  }
  EXPECT_EQ(listed, gaps.size());
  EXPECT_LT(listed, blocks.size());
}

TEST(OverExposure, ALongEdgeAbsorbsGapsFromFurtherAway) {
  // A band along the top, whose edge is its lowest row, above a band of gap.
  for (const auto& [width, radius] : {std::pair(99, 1), std::pair(100, 4)}) {
    cv::Mat1b w(10, width, uint8_t{0}), gap_mask(w.size(), 0);
    w.rowRange(0, 3) = 255;
    gap_mask.rowRange(3, 10) = 1;
    const std::vector<Block> blocks = {block_of({0, 0, width, 3})};
    std::vector<Gap> gaps = keep_only_connected_gaps(blocks, gap_mask, w);
    // An edge of at least 100 pixels absorbs gaps up to 4 rows away, a shorter one only 1 row.
    expand_highlight_area(gaps, detect_block_edges(blocks, w), w, {100, 4, 1});
    EXPECT_EQ(cv::countNonZero(w), width * (3 + radius));

    cv::Mat1b y1(w.size(), 255), soft(w.size(), 0);
    y1.row(7) = 160;
    y1.row(8) = 161;
    fill_gap(y1, gaps, soft);
    // The weight rises from 0 at 160 to 255 at 255, so 161 gives 255 / 95, cut to 2.
    EXPECT_TRUE(matches(soft(cv::Rect(0, 7, 1, 3)), cv::Mat1b({0, 2, 255})));
    // An absorbed pixel is already in w and gets no soft weight, although y1 is 255 there.
    EXPECT_EQ(soft(2 + radius, 0), 0);
  }
}

TEST(OverExposure, TheMaskCoversLargeHighlightsAndTheGapsBetweenThem) {
  const cv::Size size(161, 122);
  const cv::Rect left(8, 8, 16, 16), bridge(24, 8, 40, 16), right(64, 8, 16, 16);
  // The lamp's 17th column is cut off in the result. The speck has 240 pixels and is dropped,
  // where 256 are enough, and the stray gap touches no highlight.
  const cv::Rect lamp(144, 104, 17, 16), speck(8, 60, 12, 20), stray_gap(60, 60, 16, 16);
  cv::Mat1b y0(size, 20), y1(size, 80), y2(size, 255);
  for (const cv::Rect& light : {left, right, lamp, speck}) {
    y0(light) = 250;
    y1(light) = 250;
  }
  for (const cv::Rect& gap : {bridge, stray_gap}) y1(gap) = 208;

  const auto [mask, blocks] = calc_oes_mask(y0, y1, y2);
  ASSERT_EQ(blocks.size(), 2u);
  EXPECT_EQ(block_bounding_rect(blocks[0]), left | right);
  EXPECT_EQ(block_bounding_rect(blocks[1]), cv::Rect(144, 104, 16, 16));
  ASSERT_EQ(blocks[1].size(), 256u);
  // A list made row by row would have {105, 144} here.
  EXPECT_EQ(blocks[1][16], (BlockPoint{104, 145}));
  EXPECT_EQ(cv::countNonZero(mask), (left | right).area() + 256);
  EXPECT_EQ(mask.at<float>(16, 25), 1);
  // The middle of the bridge is too far from both highlights to be absorbed: (208 - 160) * 255 /
  // 95 gives 128.
  EXPECT_EQ(mask.at<float>(16, 44), 128 / 255.0f);
}

TEST(OverExposure, UniformAndTinyImagesAreNoError) {
  const auto find = [](cv::Size size, uint8_t level) {
    const cv::Mat1b y(size, level);
    return calc_oes_mask(y, y, y);
  };
  EXPECT_TRUE(matches(find({32, 24}, 255).mask, cv::Mat1f(24, 32, 1)));
  EXPECT_TRUE(matches(find({32, 24}, 0).mask, cv::Mat1f(24, 32, 0.0f)));
  EXPECT_TRUE(find({3, 24}, 255).blocks.empty());
}

TEST(OverExposure, ADumpShowsTheGapsThatRemain) {
  const ScopedDeviceRoot device;
  const std::string prefix = device.path("/data/dump_");
  // The flag marks an absorbed gap pixel, which the picture leaves black.
  dump_gaps({{{0, 1, false}, {0, 2, true}}}, {3, 1}, prefix, "gaps");
  EXPECT_TRUE(matches(cv::imread(prefix + "gaps.y.bmp", cv::IMREAD_GRAYSCALE),
                      cv::Mat1b({1, 3}, {0, 255, 0})));
}

}  // namespace
}  // namespace qohdr::test

/*
 * Checks the tiled equalization against a slow model in doubles. The model makes a limited,
 * cumulated table for each tile and blends the tables by the distance to the tile centres; the
 * class under test must match it within a tolerance, also in place and when one object is set up
 * anew for each case. A grid of a single tile takes another path, a table built from percentiles,
 * with expected values of its own. The remaining tests cover the propagation step, the refused
 * arguments and the plotted tables.
 */
#include <gtest/gtest.h>

#include <numeric>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "finish/tiled_equalize/percentile_table.h"
#include "finish/tiled_equalize/w_clahe.h"
#include "support/dump_config.h"
#include "tests/neon/images.h"
#include "tests/support/refusal.h"
#include "tests/support/settings.h"

namespace qohdr::test {
namespace {

// One tile's table, in doubles and a level at a time.
std::vector<double> model_table(const cv::Mat1d& tile, int levels, ContrastLimits limits,
                                int rounds) {
  std::vector<double> shares(levels);
  for (const double level : tile) shares[static_cast<int>(level)] += 1.0 / tile.total();
  const auto propagate = [&] {
    // The first of several equal peaks counts, and the levels below it are raised to its height.
    const auto peak = std::ranges::max_element(shares);
    if (limits.propagate_max) std::fill(shares.begin(), peak, *peak);
  };
  // Dividing by the sum can push shares past the limits again, which is why the step is repeated.
  for (int round = 0; round < rounds; ++round) {
    propagate();
    for (double& share : shares) {
      // The factors are relative to an even spread: with 256 levels, a high factor of 2 allows 2 /
      // 256 per level.
      share = std::clamp<double>(share, limits.low_factor / levels, limits.high_factor / levels);
    }
    const double sum = std::accumulate(shares.begin(), shares.end(), 0.0);
    for (double& share : shares) share /= sum;
  }
  propagate();
  std::partial_sum(shares.begin(), shares.end(), shares.begin());
  // The last propagation is not normalised, so the running sum can pass 1 and is cut there.
  for (double& share : shares) share = std::round(std::min(share, 1.0) * (levels - 1));
  return shares;
}

// Each table counts by a tent around its tile's centre.
cv::Mat model_equalization(const cv::Mat& src, cv::Size grid, cv::Size tile,
                           ContrastLimits limits) {
  cv::Mat1d padded;
  // Only the right and bottom sides are padded, up to whole tiles.
  cv::copyMakeBorder(elements(src), padded, 0, grid.height * tile.height - src.rows, 0,
                     grid.width * tile.width - src.cols, cv::BORDER_REFLECT_101);
  const auto tent = [](int position, int index, int length, int count) {
    // Measured in tiles from the first centre. With tiles of 24, position 24 is at 0.5 and takes
    // half from each neighbour; beyond the outer centres the clamp leaves one tile with full
    // weight.
    const double in_tiles = std::clamp(1.0 * position / length - 0.5, 0.0, count - 1.0);
    return std::max(1 - std::abs(in_tiles - index), 0.0);
  };
  cv::Mat1d result(src.size(), 0);
  for (int k = 0; k < grid.area(); ++k) {
    const int tx = k % grid.width, ty = k / grid.width;
    const std::vector<double> table = model_table(
        padded({{tx * tile.width, ty * tile.height}, tile}), level_count(src), limits, 3);
    result += modelled(src.size(), 1, [&](int y, int x) {
      return tent(x, tx, tile.width, grid.width) * tent(y, ty, tile.height, grid.height) *
             table[static_cast<int>(padded(y, x))];
    });
  }
  return result;
}

// Noise on a slope, so that no two tiles are alike.
cv::Mat sloping_noise(cv::Size size, int depth) {
  const cv::Mat1d slope = modelled(size, 1, [](int y, int x) { return x + 1.3 * y; });
  cv::Mat image;
  // A factor of 257 carries 255 to 65535.
  cv::Mat(slope + noise(size, CV_64F, 1, 0, 40)).convertTo(image, depth, depth == CV_8U ? 1 : 257);
  return image;
}

TEST(TiledEqualization, FollowsAScalarModel) {
  // If either side does not divide by the grid, both are padded: 100 x 75 in 4 x 4 tiles becomes
  // 104 x 76, although 100 does divide.
  const struct {
    cv::Size size, grid, tile;
    int depth;
    ContrastLimits limits;
    double tolerance;  // for sums in single precision
  } cases[] = {{{96, 72}, {4, 3}, {24, 24}, CV_8U, {0.5f, 3}, 1},
               {{100, 75}, {4, 4}, {26, 19}, CV_8U, {0.7f, 2, true}, 1},
               {{31, 20}, {1, 2}, {31, 10}, CV_8U, {0.2f, 8}, 1},
               {{61, 40}, {2, 2}, {31, 21}, CV_16U, {0.1f, 300}, 40}};
  W_CLAHE reused(7, 7, false, 1, 1);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    const cv::Mat src = as_view(sloping_noise(c.size, c.depth));
    const auto [low, high, propagate_max] = c.limits;
    cv::Mat dst;
    ASSERT_TRUE(W_CLAHE(c.grid.width, c.grid.height, propagate_max, low, high).apply(src, dst));
    EXPECT_TRUE(matches(dst, model_equalization(src, c.grid, c.tile, c.limits), c.tolerance));

    // The reused object was made without propagation and its setters here do not change that.
    if (propagate_max) continue;
    cv::Mat in_place = src.clone();
    reused.setTileGrid(c.grid);
    reused.setFactors(low, high);
    reused.apply(in_place, in_place);
    EXPECT_TRUE(matches(in_place, dst));
  }
}

TEST(TiledEqualization, TheGlobalTableIsLimitedOnce) {
  const cv::Mat src = sloping_noise({40, 30}, CV_8U);
  cv::Mat lut;
  calglobalclhelut(src, lut, 0.3f, 2);
  // The model runs a single round here, against three for the tiles.
  EXPECT_TRUE(matches(lut.t(), cv::Mat(model_table(elements(src), 256, {0.3f, 2}, 1)), 1));
}

TEST(TiledEqualization, OneTileLiftsADarkImageUntilItsPercentilesAreBrightEnough) {
  const int probes[] = {2, 10, 30, 60, 100, 200};
  const struct {
    double power, top;  // of the curve along which the levels are spread
    std::vector<int> mapped;
  } cases[] = {{1, 64, {3, 13, 38, 74, 116, 206}},
               {3, 256, {5, 18, 47, 80, 116, 200}},
               {2, 120, {5, 18, 46, 77, 115, 206}},
               {1.6, 256, {4, 16, 37, 64, 100, 200}}};
  for (const auto& [power, top, mapped] : cases) {
    cv::Mat1b src(64, 64);
    // The pixels rise along the curve, and i / 4096 stays below 1, so even a top of 256 ends at
    // 255. A higher power makes more of them dark.
    for (int i = 0; i < 4096; ++i) src(i) = static_cast<uint8_t>(std::pow(i / 4096.0, power) * top);
    const cv::Mat1b table = percentile_table(src);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(table(probes[i]), mapped[i]) << power << " " << probes[i];

    cv::Mat dst, expected;
    ASSERT_TRUE(W_CLAHE(1, 1, false, 0, 0).apply(as_view(src), dst));
    cv::LUT(src, table, expected);
    EXPECT_TRUE(matches(dst, expected));
  }
}

TEST(TiledEqualization, OneTileOnlySmoothsTheEndsForABrightImage) {
  const cv::Mat1w src({1, 4}, {30000, 40000, 50000, 65535});
  cv::Mat dst;
  ASSERT_TRUE(W_CLAHE(1, 1, false, 0, 0).apply(src, dst));
  // Only the topmost value moves, by one.
  EXPECT_TRUE(matches(dst, cv::Mat1w({1, 4}, {30000, 40000, 50000, 65534})));
}

TEST(TiledEqualization, PropagationFillsFromItsStartToTheFirstPeak) {
  cv::Mat x = cv::Mat1f({9, 1, 2, 5, 3, 5});
  // The search starts at index 1, so the 9 before it neither counts as the peak nor changes. The
  // first 5 ends the fill and the 3 behind it stays.
  propragate_max_backward(x, 1);
  EXPECT_TRUE(matches(x, cv::Mat1f({9, 5, 5, 5, 3, 5})));
}

TEST(TiledEqualization, RefusesWhatItCannotWorkOn) {
  cv::Mat square = cv::Mat::zeros(4, 4, CV_32F), dst;
  expect_refusals({{"grid.width >= 1", [] { W_CLAHE(0, 2, false, 1, 2); }},
                   {"grid.width >= 1",
                    [] {
                      W_CLAHE(2, 2, false, 1, 2).setTileGrid({2, -1});
                    }},
                   {"_src.type()", [&] { W_CLAHE(2, 2, false, 1, 2).apply(square, dst); }},
                   {"x.rows == 1", [&] { propragate_max_backward(square, 0); }},
                   {"lut.rows ==", [&] {
                      // Three tiles are announced for a table of four rows.
                      dumpLUT(square, 3, 1, 4, {8, 8});
                    }}});
}

TEST(TiledEqualization, PlottedTablesStayOnTheCanvas) {
  const ScopedDeviceRoot device;
  const std::string prefix = device.path("/data/shot");
  set_dump_prefix(prefix);
  for (const auto& [type, levels] : {std::pair(CV_8UC1, 256), std::pair(CV_16UC1, 65536)}) {
    cv::Mat lut = cv::Mat::zeros(4, levels, type);
    lut.row(1) = levels - 1;
    dumpLUT(lut, 2, 2, levels, {512, 512});
    cv::Mat1b curves(512, 512, uint8_t{0});
    // Each tile has a panel of 256 x 256 pixels. Value 0 is drawn just below its panel, at row 256
    // for the upper tiles; for the lower ones that is row 512, off the canvas, so they leave no
    // line.
    curves(cv::Rect(0, 256, 256, 1)) = 255;
    // The highest level ends at row 1, for 8 and 16 bits alike.
    curves(cv::Rect(256, 1, 256, 1)) = 255;
    const cv::Mat1b plot = cv::imread(prefix + "_clahe_lut.y.bmp", cv::IMREAD_GRAYSCALE);
    EXPECT_TRUE(matches(plot == 255, curves));
    EXPECT_EQ(plot(300, 468), 64);
  }
  set_dump_prefix("");
}

}  // namespace
}  // namespace qohdr::test

/*
 * Checks the GPU operations that measure an image, such as its excess over white, its share of
 * lifted pixels, its histogram and its striped cells, against numbers worked out on the CPU. The
 * tests upload a small matrix, run an operation and compare the number or image it yields with the
 * expected one. Chained operations run in the order their outputs are needed: the histogram is
 * taken before the table overwrites the image, and the gradients come before the flat cells, the
 * directions and the final mask.
 */
#include <cmath>

#include "gpu/ops/alignment_masks.h"
#include "gpu/ops/equalize.h"
#include "gpu/ops/filters.h"
#include "gpu/ops/statistics.h"
#include "tests/support/gpu_fixture.h"

namespace qohdr::test {
namespace {

using Measures = GpuTest;

TEST_F(Measures, EveryPixelCountsOnce) {
  cv::Mat1f luma(10, 10, 100.0f);
  luma(9, 9) = 300;
  luma(3, 9) = -5;
  const ClImage image = upload_as(luma, kHalf);
  const RangeExcess excess = calcScale(image);
  // One pixel is 45 over 255, which gives 45 / (1 * 255 + 0.01). The other scale is the share
  // below 0, here 1 pixel of 100.
  EXPECT_NEAR(excess.scale1, 45 / 255.01, 1e-6);
  EXPECT_FLOAT_EQ(excess.scale2, 0.01f);
  EXPECT_EQ(calc_image_sum(image), 98 * 100 + 295);
  EXPECT_EQ(calcScale(upload_as(noise({101, 100}, CV_8UC1), kHalf)).scale1, 0);

  // Skipped pixels add no overshoot, and still count below 0.
  cv::Mat1b skip(luma.size(), 0);
  skip(9, 9) = skip(3, 9) = 255;
  const RangeExcess unskipped = calcScale(image, ClImage(skip));
  EXPECT_EQ(unskipped.scale1, 0);
  EXPECT_FLOAT_EQ(unskipped.scale2, 0.01f);
  luma(0, 0) = 355;
  // With the pixel at 300 counted again, its 45 and the 100 of the new 355 make 145 over two
  // pixels.
  skip(9, 9) = 0;
  const RangeExcess both = calcScale(upload_as(luma, kHalf), ClImage(skip));
  EXPECT_NEAR(both.scale1, 145 / (2 * 255 + 0.01), 1e-6);

  const ClImage level = upload_as(cv::Mat1f(5, 11, -45.0f), kHalf);
  EXPECT_NEAR(calc_layer_gain(level, 10), 0.9 + 0.1 * std::exp(-100.0 / 35), 1e-6);
  EXPECT_EQ(calc_layer_gain(level, 11), 1);
  EXPECT_THROW(calc_layer_gain(level, 15), cv::Exception);
}

// Lines over 39 pixels at 0, 10, ... 380, in rows of 13, over 255 and over lower levels; and over
// a value that a line carries over white only when its product and sum are rounded once, as the
// GPU rounds them.
TEST_F(Measures, CountsThePixelsThatALineCarriesAboveALevel) {
  cv::Mat1f levels(3, 13);
  for (int i = 0; i < 39; ++i) levels(i) = 10.0f * i;
  const LiftedShares tens(upload_as(levels, kHalf));
  const LiftedShares near(upload_as(cv::Mat1f(1, 5, 251.125f), kHalf));
  // Only results strictly over the level count: 260 - 5 is exactly 255 and stays out, so 270 to
  // 380 give 12 of 39.
  const struct {
    const LiftedShares& shares;
    float slope, intercept, level;
    double over;
  } cases[] = {{tens, 1, 0, 255, 13 / 39.0},     {tens, 1, -5, 255, 12 / 39.0},
               {tens, 2, -5, 255, 25 / 39.0},    {tens, 1, -125, 255, 0},
               {tens, 0.5f, 300, 255, 1},        {tens, 1, 0, 205, 18 / 39.0},
               {tens, 0.5f, 20, 105, 21 / 39.0}, {near, 1.1801854f, -41.374058f, 255, 1}};
  for (const auto& c : cases) {
    EXPECT_EQ(c.level == 255 ? c.shares.over_white(c.slope, c.intercept)
                             : c.shares.over(c.slope, c.intercept, c.level),
              c.over)
        << c.slope << " " << c.intercept << " " << c.level;
  }
}

TEST_F(Measures, TheWideHistogramAndItsTableShareTheirBins) {
  ClImage image = upload_as(noise({13, 1100}, CV_32FC1, 1, -20, 300), kHalf);
  // Read back after the upload, so that the bins follow the values as rounded to half.
  const cv::Mat1f values = image.to_mat(), table = noise({766, 1}, CV_8UC1);
  cv::Mat1f counts(1, 766, 0.0f), mapped(values.size());
  for (int i = 0; i < values.size().area(); ++i) {
    // Three bins a level: 100.5 falls in bin 301, values below 0 in bin 0, and values from 255 up
    // in bin 765, the last.
    const int bin = std::clamp(static_cast<int>(values(i) * 3), 0, 765);
    ++counts(bin);
    mapped(i) = table(bin);
  }
  ClImage histogram = poisoned({766, 1}, CV_32FC1);
  ocl_calc_clhe_hist(image, histogram, 3, 766);
  EXPECT_TRUE(matches(histogram, counts));
  ocl_apply_clhe_wide(image, 3, ClImage(table), 766, 0, 255);
  EXPECT_TRUE(matches(image, mapped));
}

TEST_F(Measures, OnlyStripesAreMarkedAsAmbiguous) {
  const struct {
    const char* name;
    double across, down, noise;
    bool flat, ambiguous;
  } cases[] = {{"flat", 0, 0, 2, true, false},
               {"texture", 0, 0, 100, false, false},
               {"upright stripes", 0.7, 0, 4, false, true},
               {"level stripes", 0, 0.7, 4, false, true},
               {"slanted stripes", 0.5, -0.5, 4, false, true}};
  // Whole division drops partial cells: 118 x 86 pixels make 7 x 5 cells.
  const cv::Size size(118, 86), cells = size / 16;
  for (const auto& test : cases) {
    cv::Mat1b luma = noise(size, CV_8UC1, 1, 0, test.noise);
    luma.forEach([&](uchar& v, const int* at) {
      // The wave stays within 20 to 140, and the noise of 100 comes with a steady 80, so the byte
      // never wraps. At 0.7 radians a pixel, a stripe repeats about every 9 pixels.
      v += static_cast<uchar>(80 + 60 * std::sin(test.down * at[0] + test.across * at[1]));
    });
    ClImage gx(size, CV_16S), gy(size, CV_16S), directions = poisoned(size / 4, CV_8U);
    ClImage flat = poisoned(cells, CV_8U), mask = poisoned(cells, CV_8U);
    ocl_spatial_gradient(ClImage(luma), gx, gy);
    ocl_get_lf_mask(gx, gy, flat);
    ocl_get_max_dir_img(directions, gx, gy, flat);
    ocl_get_mask(directions, flat, mask);
    EXPECT_TRUE(matches(flat, cv::Mat1b(cells, test.flat ? 255 : 0))) << test.name;
    EXPECT_TRUE(matches(mask, cv::Mat1b(cells, test.ambiguous ? 255 : 0))) << test.name;
  }
}

}  // namespace
}  // namespace qohdr::test

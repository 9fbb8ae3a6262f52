/*
 * Checks the fitting of tone curves, tables of 256 levels that carry a source image onto a target.
 * Many cases run the same way: a known table is applied to noise, the pair goes to a fit, and the
 * fitted table has to come back within a few levels of the known one. Others spoil part of the
 * target, by a black margin, clipped pixels or a moving object, and ask that the fit not follow
 * the damage. The polynomial, band and pooling tests work on points, histograms or plain vectors
 * instead. Calls take the target before the source.
 */
#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include "image/brightness_band.h"
#include "image/color_curves.h"
#include "image/nv12_file.h"
#include "image/polyfit.h"
#include "image/rising_fit.h"
#include "tests/support/gpu_fixture.h"
#include "tests/support/refusal.h"

namespace qohdr::test {
namespace {

const cv::Size kSize(240, 200);

// Products above 255 saturate in the 8-bit table, so gain(2.5) is flat from level 102 up.
cv::Mat gain(double factor) {
  return table_of(CV_8U, [=](int level) { return level * factor; });
}

// Levels 0 and 255 stay where they are; an exponent below 1 brightens what lies between, and one
// above 1 darkens it.
cv::Mat gamma(double exponent) {
  return table_of(CV_8U, [=](int level) { return 255 * std::pow(level / 255.0, exponent); });
}

cv::Mat mapped(const cv::Mat& image, const cv::Mat& table) {
  cv::Mat result;
  cv::LUT(image, table, result);
  return result;
}

// The identity is tried with both values of the flag, because a pair without any change must give
// the same curve whichever direction the caller assumes.
TEST(BrightnessCurve, RecoversAKnownToneChange) {
  const struct {
    cv::Mat truth;
    bool brighten;
  } cases[] = {{gain(1), true},    {gain(1), false},   {gain(2.5), true},
               {gain(0.4), false}, {gamma(0.5), true}, {gamma(1.8), false}};
  const cv::Mat src = noise(kSize, CV_8U);
  for (const auto& [truth, brighten] : cases) {
    cv::Mat target(kSize, CV_8U, cv::Scalar(0)), curve;  // alignment left the margin black
    const cv::Rect inner(12, 12, kSize.width - 24, kSize.height - 24);
    mapped(src, truth)(inner).copyTo(target(inner));
    get_curve(target, src, curve, brighten);
    EXPECT_TRUE(matches(curve, truth, 2));
  }
}

// With no pixel inside the margin there is nothing to fit, and the fallback depends on the flag: a
// quarter of the level, rounded down, when brightening, and all zeros otherwise.
TEST(BrightnessCurve, ShapesWhatTheHistogramsLeaveOpen) {
  cv::Mat curve;
  const cv::Mat all_margin = noise({20, 20}, CV_8U);
  get_curve(all_margin, all_margin, curve, true);
  EXPECT_TRUE(matches(curve, table_of(CV_8U, [](int level) { return level / 4; })));
  get_curve(all_margin, all_margin, curve, false);
  EXPECT_TRUE(matches(curve, gain(0)));

  // Nothing is darker than level 50: the shadows become a line up to there.
  cv::Mat src = noise(kSize, CV_8U, 1, 50, 120);
  // Doubling levels of at most 120 stays below 255, so nothing clips. Only the first 120 entries
  // are compared, since the source has no brighter pixels to settle the rest.
  get_curve(src * 2, src, curve, true);
  EXPECT_TRUE(matches(curve.colRange(0, 120), gain(2).colRange(0, 120), 1));

  // A source clipped at 255 must not take the target's highlights at its last level.
  const cv::Mat scene = noise(kSize, CV_32F, 1, 0, 400);
  cv::Mat target;
  scene.convertTo(src, CV_8U);
  scene.convertTo(target, CV_8U, 0.5);
  // Scene values from 255 to 400 all become 255 in the source but 128 to 200 in the target.
  // Matching the cumulative counts alone would send level 255 to 200, where the true curve has
  // about 128.
  get_curve(target, src, curve, false);
  EXPECT_TRUE(matches(curve, gain(0.5), 2));
}

TEST(BrightnessCurve, SearchFindsTheMarginThatHidesADamagedBorder) {
  const cv::Mat src = noise({400, 400}, CV_8UC3);
  cv::Mat target = mapped(src, gamma(0.6));
  target.rowRange(0, 35) = cv::Scalar::all(0);
  // The vector starts with five entries to show that the search leaves exactly three, one for each
  // channel, whatever it was handed.
  std::vector<cv::Mat> curves(5);
  get_curve_3_search(target, src, curves, true);
  ASSERT_EQ(curves.size(), 3u);
  for (const cv::Mat& curve : curves) EXPECT_TRUE(matches(curve, gamma(0.6), 1));
}

// A white target gives 250 rather than an unbounded ratio. A border of 500 is wider than the whole
// image, so no pixel is left to measure and the slope falls back to 1.
TEST(BrightnessCurve, SlopeIsTheGainAndStaysFinite) {
  const cv::Mat src = noise(kSize, CV_8U), white(kSize, CV_8U, cv::Scalar(255));
  EXPECT_NEAR(get_slope(src * 2, src), 2, 0.02);
  EXPECT_FLOAT_EQ(get_slope(src, src), 1);
  EXPECT_FLOAT_EQ(get_slope(white, src), 250);
  EXPECT_FLOAT_EQ(get_slope(white, src, /*border=*/500), 1);
}

TEST(ColorCurves, FitEachChannelAndLeaveOutClippedPixels) {
  const cv::Mat src = noise(kSize, CV_8UC3, 1, 0, 200);
  const std::vector<cv::Mat> truth = {gain(1.1), gamma(0.7), gamma(0.5)};
  cv::Mat target = apply_curve_3(src, truth);
  // The 70 damaged rows are 0 in the first two channels and 252 in the third. A limit of 252 must
  // drop such a pixel from all three fits, though only one channel reaches it. Undamaged pixels
  // stay at 226 or below, so the limit costs none of them.
  target.rowRange(50, 120) = cv::Scalar(0, 0, 252);
  std::vector<cv::Mat> curves;
  get_curve_3(target, src, curves, true, 12, 252);
  for (int c = 0; c < 3; ++c) {
    EXPECT_TRUE(matches(curves[c].colRange(0, 200), truth[c].colRange(0, 200), 2)) << c;
  }
  // One level higher, the limit lets the damaged rows in, and their zeros pull the second
  // channel's curve off by more than 20. This shows that the limit did the work above.
  get_curve_3(target, src, curves, true, 12, 253);
  EXPECT_FALSE(matches(curves[1].colRange(0, 200), truth[1].colRange(0, 200), 20));
}

// Where the channels disagree, the straight gain(1.2) wins over the two gammas and is given to all
// three. Curves that nearly agree are kept: 1.5 and 1.53 differ by up to 5 levels, so a tolerance
// of 1 would notice if one had replaced another.
TEST(ColorCurves, TheSmoothestReplacesCurvesThatDisagree) {
  const cv::Mat src = noise(kSize, CV_8UC3);
  const std::vector<cv::Mat> apart = {gamma(0.5), gain(1.2), gamma(0.6)};
  const std::vector<cv::Mat> close = {gain(1.5), gain(1.53), gain(1.5)};
  for (auto fit : {get_curve_3_with_fix, get_curve_3_front}) {
    std::vector<cv::Mat> curves;
    fit(apply_curve_3(src, apart), src, curves, true, 12);
    for (const cv::Mat& curve : curves) EXPECT_TRUE(matches(curve, apart[1], 1));
    // The replaced channels hold equal values but not the same memory, so writing to one curve
    // cannot change the other.
    EXPECT_NE(curves[0].data, curves[1].data);
    fit(apply_curve_3(src, close), src, curves, true, 12);
    for (int c = 0; c < 3; ++c) EXPECT_TRUE(matches(curves[c], close[c], 1));
  }
}

// The object covers 625 of 48000 pixels, about 1.3%. That shifts the plain fit by more than 1
// level on average over the 256 entries, while the refined fit must stay within 0.2.
TEST(ColorCurves, TheFrontFitIgnoresAMovingObject) {
  const cv::Mat src = noise(kSize, CV_8UC3), truth = gamma(0.7);
  cv::Mat target = mapped(src, truth);
  target(cv::Rect(50, 50, 25, 25)) = cv::Scalar::all(20);
  std::vector<cv::Mat> plain, refined;
  get_curve_3_with_fix(target, src, plain, true);
  get_curve_3_front(target, src, refined, true);
  EXPECT_GT(cv::norm(plain[0], truth, cv::NORM_L1), 300);
  EXPECT_LT(cv::norm(refined[0], truth, cv::NORM_L1), 50);
}

TEST(ColorCurves, MatchAFramesColoursToAnothers) {
  cv::Mat scene;
  // Enlarging a tiny noise image gives slow colour changes, so NV12's halved chroma loses little
  // and the error left is mainly that of the matching.
  cv::resize(noise({12, 10}, CV_8UC3, 1, 10, 160), scene, {480, 400}, 0, 0, cv::INTER_CUBIC);
  const cv::Mat target = bgr_to_nv12(apply_curve_3(scene, {gain(1.2), gain(1.4), gain(1.5)}));
  const cv::Mat matched = match_color_nv12(bgr_to_nv12(scene), target);
  EXPECT_LT(cv::norm(matched, target, cv::NORM_L1) / target.total(), 1);
}

TEST(Polyfit, RobustFitIgnoresOutliersAndIsRepeatable) {
  const auto truth = [](int x) { return 20 + 1.6 * x - 0.003 * x * x; };
  std::vector<cv::Point> clean, spoiled;
  for (int x = 0; x < 256; ++x) {
    clean.emplace_back(x, cvRound(truth(x)));
    // Eight points, x = 30, 62 and so on up to 254, are dropped to 0. The plain fit bends towards
    // them; the robust one has to leave them out.
    spoiled.emplace_back(x, x % 32 == 30 ? 0 : clean.back().y);
  }
  // Transposed because the fits give one row per level, while the table is a single row.
  const cv::Mat expected = table_of(CV_8U, truth).t();
  float vertex = 0;
  EXPECT_TRUE(matches(polyfit_curve(clean, 2, &vertex), expected, 1));
  EXPECT_NEAR(vertex, 1.6 / 0.003, 5);
  EXPECT_FALSE(matches(polyfit_curve(spoiled, 4, &vertex), expected, 5));
  const cv::Mat robust = ransac_polyfit(spoiled, 4);
  EXPECT_TRUE(matches(cv::Mat(sample_polynomial(robust)), expected, 1.5));
  // RANSAC picks its samples at random, so a second call on the same points must still arrive at
  // the same coefficients.
  EXPECT_TRUE(matches(ransac_polyfit(spoiled, 4), robust));
}

// The first two channels of b hold nothing of a, so only the third can give the expected line. At
// level 100 its centre is 105, and a sigma of 3 makes the band 96 to 114. The offset of 30 and the
// slope of 0.75 keep b away from 0 and 255, where clipping would narrow the spread.
TEST(BrightnessBand, LiesThreeSigmaAroundTheToneCurve) {
  const cv::Mat a = noise({400, 300}, CV_8UC3);
  for (double sigma : {0, 3}) {
    cv::Mat offset(a.size(), CV_32FC3), b;
    cv::RNG(1).fill(offset, cv::RNG::NORMAL, cv::Scalar::all(30), cv::Scalar::all(sigma));
    cv::add(offset, apply_curve_3(a, {gain(0), gain(0), gain(0.75)}), b, cv::noArray(), CV_8U);
    BrightnessBand band;
    get_curve_hist2d(a, b, band, 5, 2);
    ASSERT_EQ(band.size(), 256u);
    // Down at level 10 the band keeps a width of at least 2 even when sigma is 0.
    EXPECT_LE(band[10].first, band[10].second - 2);
    for (int level = 20; level < 240; ++level) {
      ASSERT_NEAR(band[level].first, 30 + 0.75 * level - 3 * sigma, 1.5) << level;
      ASSERT_NEAR(band[level].second, 30 + 0.75 * level + 3 * sigma, 1.5) << level;
    }
  }
}

// Rows are the curve's output and columns its input, whichever way the medians are taken. Column 0
// has 100 counts at row 0 and 10 at row 127: a mean would give about 11.5, the median stays at 0.
// An empty histogram is reported by returning false.
TEST(BrightnessBand, MedianCurveFollowsTheRidgeOfAJointHistogram) {
  cv::Mat1i joint(256, 256, 0);
  cv::Mat curve;
  EXPECT_FALSE(get_curve_hist2d_median(joint, curve, true));
  EXPECT_TRUE(curve.empty());
  for (int x = 0; x < 256; ++x) {
    joint(x * 4 / 5, x) += 100;
    joint((255 - x) / 2, x) += 10;
  }
  for (bool by_rows : {true, false}) {
    ASSERT_TRUE(get_curve_hist2d_median(joint, curve, by_rows));
    EXPECT_TRUE(matches(curve, gain(0.8).t(), 2)) << by_rows;
  }
}

// The mean is 100200 / 1002 = 100 and the variance 24000 / 1002, so three sigma is about 14.7.
// Levels 0 and 200 fall outside 85.3 to 114.7, one pixel each.
TEST(BrightnessBand, SpreadCountsTheOutliers) {
  int hist[256] = {};
  hist[98] = hist[102] = 500;
  hist[200] = hist[0] = 1;
  const HistogramSpread spread = hist_mean_3sigma(hist);
  EXPECT_FLOAT_EQ(spread.mean, 100);
  EXPECT_NEAR(spread.hi, 100 + 3 * std::sqrt(24000 / 1002.0), 1e-3);
  EXPECT_EQ(spread.total, 1002);
  EXPECT_EQ(spread.outside, 2);

  // In single precision this one level's variance comes out just below zero.
  int single[256] = {};
  single[13] = 99277;
  const HistogramSpread narrow = hist_mean_3sigma(single);
  // The root of a negative variance would be NaN, which equals nothing, so these exact comparisons
  // need the variance held at zero.
  EXPECT_EQ(narrow.lo, 13);
  EXPECT_EQ(narrow.hi, 13);
  EXPECT_EQ(narrow.outside, 0);
}

// In the second case 9 and 3 pool to 18 / 4 = 4.5, which is still above the 4 that follows, so
// that joins too and gives 22 / 5 = 4.4. Equal neighbours do not count as falling.
TEST(RisingFit, PoolsEachFallingRunIntoItsWeightedMean) {
  constexpr double kHeld = (100 * 9 + 3 + 4) / 102.0;
  const struct {
    std::vector<double> values, weights, expected;
  } cases[] = {
      {{1, 2, 2, 5}, {1, 1, 1, 1}, {1, 2, 2, 5}},                // already rising: left alone
      {{1, 9, 3, 4}, {1, 1, 3, 1}, {1, 4.4, 4.4, 4.4}},          // a rare high value pooled down
      {{1, 9, 3, 4}, {1, 100, 1, 1}, {1, kHeld, kHeld, kHeld}},  // a common one holds the rest up
      {{6, 5, 4, 3}, {1, 1, 1, 1}, {4.5, 4.5, 4.5, 4.5}},        // a pool grows while it falls
      {{}, {}, {}},
  };
  // Taken by value because the pooling rewrites its arguments in place and the table of cases is
  // const.
  for (auto [values, weights, expected] : cases) {
    pool_falling_runs(values, weights);
    ASSERT_EQ(values.size(), expected.size());
    for (size_t i = 0; i < values.size(); ++i) EXPECT_NEAR(values[i], expected[i], 1e-9) << i;
  }
}

// The images are left unfilled, since only their sizes and channel counts matter here. Each text
// is part of the check that has to fail.
TEST(Curves, RefuseImagesThatDoNotPair) {
  const cv::Mat grey(40, 40, CV_8U), bgr(40, 40, CV_8UC3);
  cv::Mat curve;
  std::vector<cv::Mat> curves;
  expect_refusals({
      {"target_img.size() == src_img.size()", [&] { get_slope(grey, grey.row(0)); }},
      {"target_img.channels() == src_img.channels()", [&] { get_curve(grey, bgr, curve, true); }},
      {"target_img.channels() == 3", [&] { get_curve_3_front(grey, grey, curves, true); }},
      {"target_img.channels() == src", [&] { get_curve_3(bgr, grey, curves, true, 12, 252); }},
  });
}

}  // namespace
}  // namespace qohdr::test

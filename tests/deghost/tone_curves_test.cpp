#include "deghost/tone_curves.h"

#include <algorithm>
#include <map>

#include "deghost/low_light/bright_frame.h"
#include "deghost/tone_tables.h"
#include "tests/deghost/images.h"
#include "tests/support/gpu_fixture.h"

namespace qohdr::test {
namespace {

// Half the level, with `jump` added from level `from` on.
cv::Mat curve_with_jump(int from, int jump) {
  return table_of(CV_8U, [=](int level) { return level / 2 + (level >= from) * jump; });
}

TEST(ToneCurves, DarkCurvesEndAtTheirFirstJump) {
  const struct {
    int from, jump, start;
    bool flattened;
  } cases[] = {{151, 2, 100, true}, {151, -2, 100, true}, {151, 1, 100, false}, {100, 1, 100, true},
               {99, 9, 100, false}, {1, 9, 0, false},     {151, 9, 256, false}};
  for (const auto& c : cases) {
    ToneCurves curves = {curve_with_jump(0, 0), curve_with_jump(c.from, c.jump),
                         curve_with_jump(0, 0)};
    cv::Mat expected = curves[1].clone();
    if (c.flattened) expected.colRange(c.from, 256).setTo(expected.data[c.from - 1]);
    fix_dark_curve_3(curves, c.start);
    EXPECT_TRUE(matches(curves[1], expected)) << &c - cases;
    EXPECT_TRUE(matches(curves[2], curve_with_jump(0, 0)));
  }
  ToneCurves two(2, curve_with_jump(0, 0));
  EXPECT_THROW(fix_dark_curve_3(two, 100), cv::Exception);
}

// A dark ramp that the reference shows twice as bright, and below it a strip where something grey
// has come into the reference: a third of the pixels, which a match of the histograms takes for
// part of the ramp, so that it misplaces the ramp's upper levels. On a flat dark frame the strip
// owns every pixel of its level, and the refinement stays within its bound.
TEST(ToneCurves, AnAlignedMatchFollowsTheFramesWhereTheHistogramsMislead) {
  cv::Mat dark(44, 256, CV_8UC3), reference(44, 256, CV_8UC3);
  for (int x = 0; x < 256; ++x) {
    dark.col(x).setTo(cv::Scalar::all(x / 2));
    reference.col(x).setTo(cv::Scalar::all(x / 2 * 2));
  }
  reference.rowRange(30, 44).setTo(cv::Scalar::all(100));

  const cv::Rect ramp(0, 0, 256, 30);
  const auto largest_error = [&](const cv::Mat& matched) {
    return cv::norm(matched(ramp), reference(ramp), cv::NORM_INF);
  };
  EXPECT_EQ(largest_error(match_to_aligned_reference(dark, reference)), 0);
  EXPECT_GT(largest_error(match_to_reference(dark, reference)), 10);

  const cv::Mat flat(44, 256, CV_8UC3, cv::Scalar::all(60));
  const double refinement = cv::norm(match_to_aligned_reference(flat, reference),
                                     match_to_reference(flat, reference), cv::NORM_INF);
  EXPECT_GT(refinement, 0);
  EXPECT_LE(refinement, 24);
  EXPECT_THROW(match_to_aligned_reference(dark, reference.rowRange(0, 30)), cv::Exception);
}

// The fits leave out a margin that the alignment may have emptied; an image with nothing inside it
// is fitted whole rather than from empty counts.
TEST(ToneCurves, ImagesWithinTheMarginAreFittedWhole) {
  for (const cv::Size size : {cv::Size(33, 24), cv::Size(90, 20)}) {
    const cv::Mat small = noise(size, CV_8UC3, 1, 0, 120);
    EXPECT_NEAR(fit_curves(small, small * 2, ToneShift::kDarken)[1].data[200], 100, 2) << size;
    EXPECT_NEAR(fit_curves(small * 2, small, ToneShift::kBrighten)[1].data[100], 200, 2) << size;
    EXPECT_NEAR(brightening_curves(small * 2, small, false)[1].data[100], 200, 2) << size;
  }
}

TEST(ToneCurves, FixedCurvesStandInForAFitThatCannotBeTrusted) {
  const cv::Mat reference = noise({200, 200}, CV_8UC3, 1, 0, 120);
  const cv::Mat doubled = reference * 2;
  EXPECT_NEAR(brightening_curves(doubled, reference, false)[1].data[100], 200, 2);
  EXPECT_TRUE(matches(brightening_curves(doubled, reference, true)[1], fixed_tone_table()));
  const cv::Mat faint = reference / 20;
  EXPECT_TRUE(matches(brightening_curves(faint * 40, faint, false)[1], fixed_tone_table()));
}

TEST(ToneCurves, StoredAndBrighteningTablesRiseThroughTheirPoints) {
  cv::Mat dark_table;
  load_dark_tone_table(dark_table);
  const auto luma = [](int level) { return cv::Mat(30, 60, CV_8UC1, cv::Scalar(level)); };
  cv::Mat mostly_dark = luma(30);  // mean 84, three quarters dark
  mostly_dark.colRange(45, 60).setTo(246);
  const struct {
    cv::Mat table;
    std::map<int, int> entries;
  } cases[] = {
      {fixed_tone_table(), {{0, 0}, {64, 135}, {128, 215}, {169, 254}, {170, 255}}},
      {steep_tone_table(), {{0, 1}, {32, 165}, {85, 254}, {86, 255}}},
      {dark_table, {{0, 1}, {128, 58}, {255, 168}}},
      {get_bright_lut(luma(0)), {{0, 0}, {16, 31}, {64, 112}, {128, 192}, {255, 255}}},
      {get_bright_lut(luma(38)), {{16, 23}, {64, 88}, {128, 160}, {192, 216}}},
      {get_bright_lut(mostly_dark), {{128, 178}}},
      {meanval(luma(57)), {{128, 192}}},
      {meanval(luma(58)), {{128, 166}}},
      {meanval(mostly_dark), {{128, 186}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(&c - cases);
    EXPECT_TRUE(std::is_sorted(c.table.data, c.table.data + 256));
    for (const auto& [level, tone] : c.entries) EXPECT_EQ(c.table.data[level], tone) << level;
  }
}

}  // namespace
}  // namespace qohdr::test

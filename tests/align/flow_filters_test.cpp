#include <functional>

#include <opencv2/imgproc.hpp>

#include "align/flow/masks.h"
#include "align/flow/smoothing.h"
#include "tests/align/truth.h"
#include "tests/support/settings.h"

namespace qohdr::test {
namespace {

TEST(FlowSmoothing, StrayVectorsGoAndMotionBoundariesStay) {
  const cv::Mat1b guide(20, 20, 100);
  const auto trilateral = [&](Flow& flow) { cross_trilateral_filter_flow(flow, guide, {}); };
  for (const auto& filter : std::initializer_list<std::function<void(Flow&)>>{
           smooth_flow_median, smooth_flow_median_light, trilateral}) {
    Flow flow = Flow::zeros(guide.size());
    flow.x.colRange(10, 20) = 30;
    const cv::Mat clean = flow.packed();
    flow.set({4, 4}, {-40, 25});
    filter(flow);
    EXPECT_LT(cv::norm(flow.packed(), clean, cv::NORM_INF), 1e-3);
  }
}

// A band of chance matches beside a thing that moved, both spanning the same share of a frame of
// 2048 x 1536 and of 4000 x 3000, whose flow grid has twice the cells across. The band is two cells
// wide in the smaller frame, which the medians wipe, and four in the larger, which medians held to
// cells left standing. Spaced with the frame, they wipe it at both sizes and keep the thing.
TEST(FlowSmoothing, WipesABandOfChanceMatchesAtAnyFrameSize) {
  const struct {
    cv::Size frame;
    int band;  // cells
  } kFrames[] = {{{2048, 1536}, 2}, {{4000, 3000}, 4}};
  for (const auto& [frame, band] : kFrames) {
    SCOPED_TRACE(frame);
    const cv::Size grid = frame / 16;  // 8-pixel cells at half size
    Flow flow = Flow::zeros(grid);
    const int radius = grid.height / 6;
    const cv::Point centre(grid.width / 2, grid.height / 2);
    cv::circle(flow.x, centre, radius, 40, cv::FILLED);
    const cv::Mat thing = flow.packed();
    const cv::Rect stray(centre.x - radius - band, grid.height / 4, band, grid.height / 2);
    flow.x(stray) = -12;
    flow.y(stray) = 7;

    Flow smoothed = {flow.x.clone(), flow.y.clone()};
    smooth_flow_median_at(smoothed, FrameScale(frame));
    // The medians round the outline of the thing off by a cell here and there.
    cv::Mat off;
    cv::absdiff(smoothed.packed(), thing, off);
    EXPECT_LT(cv::countNonZero(off.reshape(1) > 1), radius * radius / 25);

    Flow in_cells = {flow.x.clone(), flow.y.clone()};
    smooth_flow_median(in_cells);
    if (frame.width <= 2048) {
      EXPECT_TRUE(same_pixels(in_cells.packed(), smoothed.packed()));
    } else {
      EXPECT_GT(cv::norm(in_cells.packed()(stray), cv::NORM_INF), 6)
          << "the fixture shows no fault";
    }
  }
}

TEST(CrossTrilateral, AveragesSmallStepsExceptAcrossAnEdgeOfTheGuide) {
  const auto beside_the_step = [](int right_brightness) {
    cv::Mat1b guide(8, 8, 50);
    guide.colRange(4, 8) = right_brightness;
    Flow flow = Flow::zeros(guide.size());
    flow.x.colRange(4, 8) = 1;
    cross_trilateral_filter_flow(flow, guide, {});
    EXPECT_EQ(flow.x(0, 3), 0) << "the margin stays";
    return flow.x(4, 3);
  };
  EXPECT_NEAR(beside_the_step(50), 0.32, 0.01);
  EXPECT_NEAR(beside_the_step(200), 0, 1e-4);
}

TEST(CrossTrilateral, TakesTheMedianWhenNoNeighbourAgreesWithIt) {
  Flow flow = {cv::Mat1f(7, 7, 100.f), cv::Mat1f(7, 7, 100.f)};
  flow.set({3, 3}, {500, 500});
  cross_trilateral_filter_flow(flow, cv::Mat1b(7, 7, 9), {.filter_size = 0});
  EXPECT_EQ(flow.at({3, 3}), cv::Point2f(100, 100));
}

TEST(CrossTrilateral, TuningOverridesOnlyWhatIsInRange) {
  const ScopedTuning tuning("algo_params: {align: {local_align: {sigmaFlow: 2, sigmaColor: 0}}}");
  const TrilateralParams params = load_local_align_params({.filter_size = 2});
  EXPECT_EQ(params.sigmaFlow, 2);
  EXPECT_EQ(params.sigmaColor, 0.1f);
  EXPECT_EQ(params.filter_size, 2);
}

TEST(MedianFilter1d, RepeatsTheEdge) {
  const cv::Mat1f column({1, 9, 2, 8, 3}), expected({1, 2, 3, 3, 3});
  EXPECT_TRUE(same_pixels(median_filter_1d(column, false, 5), expected));
  EXPECT_TRUE(same_pixels(median_filter_1d(column.t(), true, 5), expected.t()));
}

TEST(AlignmentMasks, DifferencesMarkTheirSurroundingsButSpecksDoNot) {
  const cv::Mat1b a(100, 203, 50);
  cv::Mat1b b = a.clone();
  b.colRange(0, 32) += 5;
  b.colRange(160, 203) += 4;
  b(cv::Rect(96, 40, 8, 8)) = 255;

  cv::Mat1b expected = cv::Mat1b::zeros(12, 25);
  expected.colRange(0, 6) = 255;
  EXPECT_TRUE(same_pixels(block_difference_mask(a, b), expected));
  expected.colRange(0, 6) = 20;
  expected.colRange(18, 25) = 16;
  EXPECT_TRUE(same_pixels(graded_block_difference_mask(a, b), expected));
}

TEST(AlignmentMasks, OnlyLargeRegionsAreExcludedWithTheirHoles) {
  const cv::Rect large(2, 2, 14, 14), hole(4, 4, 10, 10), small(20, 2, 8, 8);
  cv::Mat mask = cv::Mat::zeros(20, 30, CV_8UC1);
  mask(large) = 255;
  mask(small) = 255;
  mask(hole) = 0;
  exclude_large_mask_regions(mask);
  cv::Mat1b expected(mask.size(), 255);
  expected(large) = 0;
  EXPECT_TRUE(same_pixels(mask, expected));
}

TEST(AlignmentMasks, RednessNeedsBrightStrongRedOverALargerArea) {
  const auto marked_cells = [](int luma, cv::Scalar chroma, int side) {
    const YuvPlanes frame = {cv::Mat(192, 192, CV_8UC1, 128), cv::Mat(96, 96, CV_8UC2, {128, 128})};
    YuvPlanes area = frame({32, 32, side * 16, side * 16});
    area.y = luma;
    area.uv = chroma;
    return cv::countNonZero(build_redness_mask(frame));
  };
  EXPECT_EQ(marked_cells(81, {90, 240}, 6), 32);  // the median rounds the corners off
  EXPECT_EQ(marked_cells(81, {90, 240}, 4), 0);
  EXPECT_EQ(marked_cells(40, {90, 240}, 6), 0);
  EXPECT_EQ(marked_cells(200, {118, 160}, 6), 0);
}

}  // namespace
}  // namespace qohdr::test

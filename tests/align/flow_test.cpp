#include <functional>
#include <opencv2/imgproc.hpp>

#include "align/flow/highlight_check.h"
#include "align/flow/homography_flow.h"
#include "align/flow/multilevel.h"
#include "align/flow/refine.h"
#include "align/warp/yuv_remap.h"
#include "tests/align/truth.h"

namespace qohdr::test {
namespace {

Flow uniform_flow(cv::Size grid, cv::Point2f vector) {
  return {cv::Mat1f(grid, vector.x), cv::Mat1f(grid, vector.y)};
}

TEST(DisParameters, TheCoarsestLevelIsSmallButStillHoldsAPatch) {
  EXPECT_EQ(dis_parameters({4000, 3000}, 1).coarsest_level, 7);
  EXPECT_EQ(dis_parameters({960, 540}, 1).coarsest_level, 5);
  EXPECT_EQ(dis_parameters({4000, 64}, 1).coarsest_level, 3);
  EXPECT_THROW(dis_parameters({4000, 15}, 1), cv::Exception);
}

TEST(Patch, MeanMatchingSaturatesAndRespectsItsLimit) {
  const auto matched = [](int top, int bottom, int target_mean, int limit) {
    Patch patch;
    std::fill(std::fill_n(patch.begin(), 32, top), patch.end(), bottom);
    match_patch_mean_bounded(patch, target_mean * kPatchArea, 4, limit);
    return cv::Point(patch.front(), patch.back());
  };
  EXPECT_EQ(matched(100, 120, 100, 20), cv::Point(90, 110));
  EXPECT_EQ(matched(100, 120, 131, 20), cv::Point(100, 120));
  EXPECT_EQ(matched(0, 100, 42, 20), cv::Point(0, 85));
  EXPECT_EQ(matched(255, 155, 213, 20), cv::Point(255, 170));
}

TEST(Patch, CostsTellAnOffsetFromADifference) {
  const cv::Mat1b image = texture({16, 16}) / 2;
  const Patch a = load_patch_8x8(image, {3, 5});
  const Patch brighter = interp_patch_8x8(cv::Mat1b(image + 10), {3, 5});
  EXPECT_EQ(computeSSD_8x8(a, brighter).ssd, 6400);
  EXPECT_EQ(computeSSD_8x8(a, brighter).zero_mean_ssd, 0);
  EXPECT_NEAR(patch_corr_cost_8x8(a, brighter), -1, 1e-3);
  EXPECT_NEAR(patch_corr_cost_8x8(a, load_patch_8x8(cv::Mat1b(255 - image), {3, 5})), 1, 1e-3);
  EXPECT_EQ(patch_corr_cost_8x8(a, Patch{}), 0);
}

TEST(DisFlow, FindsSubPixelShiftsAcrossABrightnessOffset) {
  const cv::Mat image = texture({650, 490});
  for (const int finest_level : {1, 2}) {
    const DIS_PARA para = dis_parameters(image.size(), finest_level);
    const DisRefPyramid reference = build_gradient_pyramid(image, para);
    for (const cv::Point2f shift : kShifts) {
      DisFlowPyramid frame = build_binned_pyramid(moved(image, shift) + 9, para);
      EXPECT_LT(flow_error(dis_flow_at_level1(reference, frame, para), shift, 2), 0.5)
          << shift << " to level " << finest_level;
    }
  }
}

TEST(DisFlow, TheUnmaskedDriverAnswersInItsFinestLevel) {
  const cv::Mat image = texture({512, 384});
  const DIS_PARA para = dis_parameters(image.size(), 2);
  const Flow flow =
      dis_flow_against_pyramid(build_gradient_pyramid(image, para), moved(image, {8, -4}), para);
  ASSERT_EQ(flow.size(), cv::Size(16, 12));
  EXPECT_LT(cv::norm(flow.at({8, 6}) - cv::Point2f(2, -1)), 0.1);
}

TEST(DisFlow, OnlyTheMaskedDriverSmoothsAFinestLevelOfTwo) {
  const cv::Mat image = texture({512, 384});
  const DIS_PARA para = dis_parameters(image.size(), 2);
  const DisRefPyramid reference = build_gradient_pyramid(image, para);
  DisFlowPyramid frame = build_binned_pyramid(moved(image, {5.5f, -3.3f}), para);
  const auto roughness = [](const Flow& flow) {
    const cv::Rect inside({4, 4}, flow.size() - cv::Size(8, 8));
    return cv::norm(flow.x(inside), flow.x(inside + cv::Point(2, 0)));
  };
  const Flow searched = dis_flow_unmasked_at_level1(reference, frame, para);
  EXPECT_LT(flow_error(searched, {5.5f, -3.3f}, 2), 1);
  const double unsmoothed = roughness(searched);
  EXPECT_LT(roughness(dis_flow_at_level1(reference, frame, para)), unsmoothed / 2);
}

TEST(DisFlow, ARegionThatBeginsAnywhereShowsNoFalseMotion) {
  const cv::Mat image = texture({640, 480});
  for (const cv::Rect region :
       {cv::Rect(0, 0, 640, 480), {103, 59, 384, 256}, {512, 416, 128, 64}}) {
    const DIS_PARA para = dis_parameters(region.size(), 2);
    DisFlowPyramid frame = build_crop_pyramid_lut(image, para, {}, region);
    const Flow flow = dis_flow_at_level1(build_gradient_pyramid(image(region), para), frame, para);
    EXPECT_EQ(cv::norm(flow.packed()), 0) << region;
  }
}

TEST(DisFlow, IsZeroWhereMaskedAndForImagesTooSmallToSearch) {
  const auto flow_of = [](cv::Size size, int finest_level, const cv::Mat& mask) {
    const cv::Mat image = texture(size);
    const DIS_PARA para = dis_parameters(size, finest_level);
    DisFlowPyramid frame = build_binned_pyramid(moved(image, {4, 0}), para);
    return dis_flow_at_level1(build_gradient_pyramid(image, para), frame, para, mask);
  };
  cv::Mat1b mask(15, 20, 255);
  mask.colRange(0, 8) = 0;
  const Flow masked = flow_of({320, 240}, 1, mask);
  EXPECT_EQ(cv::countNonZero(masked.x.colRange(0, 8)), 0);
  EXPECT_NEAR(masked.x(7, 14), 2, 0.2);

  const Flow tiny = flow_of({48, 16}, 2, {});
  EXPECT_TRUE(same_pixels(tiny.x, cv::Mat1f(1, 3, 0.f)));
}

TEST(FlowRefinement, FiltersMixNeighboursButStopAtEdges) {
  const auto step = [](float height) {
    return Flow{cv::Mat1f({0, height}), cv::Mat1f({0.f, 0.f})};
  };
  Flow flow = step(4);
  recursive_filter_flow_guided(cv::Mat1b({100, 120}), flow, 40);
  EXPECT_TRUE(same_pixels(flow.x, cv::Mat1f({1.f, 2.f})));
  recursive_filter_flow_guided(cv::Mat1b({100, 140}), flow, 40);
  recursive_filter_flow_self(flow, 1);
  EXPECT_TRUE(same_pixels(flow.x, cv::Mat1f({1.f, 2.f})));
  flow = step(0.5f);
  recursive_filter_flow_self(flow, 1);
  EXPECT_FLOAT_EQ(flow.x(1), 0.2f);
}

TEST(HomographyFlow, AFitToTheGlobalFlowIsTheInverseAtHalfSize) {
  const cv::Matx33d H(1.01, -0.01, 6, 0.01, 0.995, -10, 0, 0, 1);
  Flow flow = global_flow(cv::Mat(H), {1600, 1200});
  flow.x.rowRange(0, 15) = 40;
  const cv::Matx33d expected =
      cv::Matx33d::diag({0.5, 0.5, 1}) * H.inv() * cv::Matx33d::diag({2, 2, 1});

  const FlowFit fit = fit_flow_homography(flow);
  EXPECT_NEAR(fit.score, 0.8, 0.01);
  EXPECT_LT(cv::norm(cv::Mat1d(fit.H), expected, cv::NORM_INF), 0.01);
  const cv::Mat only_outliers = fit_flow_homography_masked(flow, 8, flow.x == 40, 100, 3);
  EXPECT_NEAR(only_outliers.at<float>(0, 2), 40, 0.01);
  EXPECT_TRUE(fit_flow_homography_masked(flow, 8, flow.x > 40, 100, 3).empty());
}

// The frame warped once, by the camera's motion and then the flow found on the frame so moved,
// shows what an exact warp by both in turn shows.
TEST(HomographyFlow, OneWarpTakesTheCamerasMotionAndThenTheFlow) {
  const cv::Size size(640, 480);
  const cv::Mat1d turn = cv::getRotationMatrix2D({320, 240}, 0.4, 1);
  const cv::Matx33d H(turn(0, 0), turn(0, 1), turn(0, 2) + 3.3, turn(1, 0), turn(1, 1),
                      turn(1, 2) - 2.6, 0, 0, 1);
  const cv::Point2f vector(0.75f, -1.25f);  // level-1 pixels
  const Flow flow = uniform_flow(patch_grid(level_size(size, 1)), vector);
  const YuvPlanes frame{texture(size), cv::Mat(size / 2, CV_8UC2, cv::Scalar(128, 128))};
  const YuvPlanes once = remapped(frame, after_global_flow(cv::Mat(H), flow));

  // The destination pixel p shows the frame at H⁻¹(p + 2 · vector).
  const cv::Matx33d to_frame = H.inv();
  cv::Mat1f map_x(size), map_y(size);
  for (int y = 0; y < size.height; ++y) {
    for (int x = 0; x < size.width; ++x) {
      const cv::Vec3d p = to_frame * cv::Vec3d(x + 2 * vector.x, y + 2 * vector.y, 1);
      map_x(y, x) = static_cast<float>(p[0] / p[2]);
      map_y(y, x) = static_cast<float>(p[1] / p[2]);
    }
  }
  cv::Mat exact;
  cv::remap(frame.y, exact, map_x, map_y, cv::INTER_LINEAR);
  EXPECT_LT(displacement(once.y, exact, {48, 48, size.width - 96, size.height - 96}), 0.6);
}

// Everything has moved by (6, 0), but inside a burnt-out square the search went astray.
TEST(HighlightCheck, HighlightsFollowTheHomographyAndNothingElseChanges) {
  cv::Mat image = texture({512, 384}) * 0.8;
  const cv::Rect highlight(8, 6, 10, 10), lone_cell(25, 3, 1, 1);
  image({highlight.tl() * 16, highlight.size() * 16}) = 255;
  const DIS_PARA para = dis_parameters(image.size(), 1);
  const DisRefPyramid reference = build_gradient_pyramid(image, para);
  const DisFlowPyramid frame = build_binned_pyramid(moved(image, {6, 0}), para);

  using Check = std::function<void(Flow&, const cv::Mat&)>;
  const Check checks[] = {
      [&](auto&... a) { flow_homography_ssd_check(reference, frame, para, a...); },
      [&](auto&... a) { flow_homography_variance_check(reference, frame, para, a...); },
      [&](auto&... a) { flow_homography_bright_fill(reference[1].img, para, a...); },
  };
  for (const Check& check : checks) {
    for (const bool globally_warped : {false, true}) {
      Flow flow = uniform_flow({32, 24}, {3, 0});
      flow.x(highlight) = flow.x(lone_cell) = -7;
      check(flow, remaining_motion(globally_warped));
      EXPECT_NEAR(flow.x(11, 13), globally_warped ? 0 : 3, 0.01);
      EXPECT_EQ(flow.x(lone_cell.tl()), -7);
      EXPECT_EQ(flow.x(20, 20), 3);
    }

    Flow chaos = Flow::zeros({32, 24});
    cv::RNG(1).fill(chaos.x, cv::RNG::UNIFORM, -50, 50);
    const cv::Mat before = chaos.packed();
    check(chaos, {});
    EXPECT_TRUE(same_pixels(chaos.packed(), before)) << "no homography fits";
  }
}

// The frame has moved by (6, 0). Inside one square its content changed in place, as water does,
// and the search found noise there; inside another an object moved further, and was found. A third
// object moved as far but came out at a third of its contrast, as through glare: its flow leaves
// some two fifths of the camera's error, no clearer a match than water's noise may find, so neither
// frame keeps it. Elsewhere the flow departs from the camera's motion by a fifth of a pixel at its
// level, matching no better: a brighter frame keeps three quarters of that refinement, a darker one
// follows the camera. In a fifth square, the frame moved a fifth of a pixel further at that level,
// as under a bend, and shows a grain of 5 levels: the flow that found it leaves a good part of the
// camera's error all the same, and both frames keep it. In a sixth, it moved 0.6 px further at that
// level, as under a stronger bend, behind a grain of 30 levels: the flow that found it leaves more
// than a third of the camera's error. The brighter frame keeps it, since it departs together with
// its neighbours; the darker one follows the camera.
TEST(HighlightCheck, WhereTheContentChangedInPlaceTheFrameFollowsTheCamera) {
  const cv::Mat image = texture({512, 384});
  const cv::Mat other = texture(image.size(), 9);
  const cv::Rect changed(4, 4, 8, 8), object(18, 10, 8, 8), rough(4, 14, 8, 8),
      refined(20, 18, 6, 4), bent(13, 2, 5, 8), bent_further(13, 13, 4, 8);
  cv::Mat frame_image = moved(image, {6, 0});
  const cv::Rect bent_pixels = grown(cv::Rect(bent.tl() * 16, bent.size() * 16), 8);
  cv::Mat bent_frame;
  moved(image, {6.4f, 0})(bent_pixels).convertTo(bent_frame, CV_32F);
  cv::Mat1f grain(bent_pixels.size());
  cv::RNG(5).fill(grain, cv::RNG::NORMAL, 0, 5);
  cv::Mat(bent_frame + grain).convertTo(frame_image(bent_pixels), CV_8U);
  // Clear of the rough object's new place on the left.
  const cv::Rect further_pixels(bent_further.tl() * 16 + cv::Point(4, -8),
                                bent_further.size() * 16 + cv::Size(12, 16));
  cv::Mat further_frame;
  moved(image, {7.2f, 0})(further_pixels).convertTo(further_frame, CV_32F);
  cv::Mat1f further_grain(further_pixels.size());
  cv::RNG(6).fill(further_grain, cv::RNG::NORMAL, 0, 30);
  cv::Mat(further_frame + further_grain).convertTo(frame_image(further_pixels), CV_8U);
  const cv::Rect changed_pixels(changed.tl() * 16, changed.size() * 16);
  cv::randn(frame_image(changed_pixels), 128, 30);
  for (const cv::Rect& cells : {object, rough}) {
    const cv::Rect pixels(cells.tl() * 16, cells.size() * 16);
    const cv::Rect left_behind = pixels + cv::Point(6, 0);
    other(left_behind).copyTo(frame_image(left_behind));
    image(pixels).copyTo(frame_image(pixels + cv::Point(26, 0)));
  }
  const cv::Rect rough_pixels(rough.tl() * 16 + cv::Point(26, 0), rough.size() * 16);
  constexpr double kFaded = 0.35;  // of its contrast
  frame_image(rough_pixels).convertTo(frame_image(rough_pixels), -1, kFaded, 128 * (1 - kFaded));

  const DIS_PARA para = dis_parameters(image.size(), 1);
  const DisRefPyramid reference = build_gradient_pyramid(image, para);
  const DisFlowPyramid frame = build_binned_pyramid(frame_image, para);
  for (const Exposure exposure : {Exposure::kDarker, Exposure::kBrighter}) {
    const bool keeps_refined = exposure == Exposure::kBrighter;
    SCOPED_TRACE(exposure == Exposure::kDarker ? "darker" : "brighter");
    Flow flow = uniform_flow({32, 24}, {3, 0});
    flow.x(changed) = -7;
    flow.y(changed) = 5;
    flow.x(object) = 13;
    flow.x(rough) = 13;
    flow.x(refined) = 3.2f;
    flow.x(bent) = 3.2f;
    flow.x(bent_further) = 3.6f;
    follow_the_camera_where_nothing_matches(reference, frame, para, flow, {}, exposure);

    const cv::Rect inside_changed(5, 5, 6, 6), inside_object(19, 11, 6, 6),
        inside_rough(5, 15, 6, 6), inside_bent(14, 3, 3, 6), inside_further(14, 14, 2, 6);
    EXPECT_EQ(cv::countNonZero(cv::abs(flow.x(inside_changed) - 3) > 0.01f), 0);
    EXPECT_EQ(cv::countNonZero(cv::abs(flow.y(inside_changed)) > 0.01f), 0);
    EXPECT_EQ(cv::countNonZero(flow.x(inside_object) != 13), 0);
    // The cells' textures differ, so a few of the 36 may fall on the other side of the share.
    const int kept = cv::countNonZero(flow.x(inside_rough) == 13);
    EXPECT_EQ(kept + cv::countNonZero(flow.x(inside_rough) == 3), 36);
    EXPECT_LE(kept, 6);
    // The square's corners are too few for the median to examine them.
    const cv::Rect inside_refined(21, 18, 4, 4);
    EXPECT_EQ(
        cv::countNonZero(cv::abs(flow.x(inside_refined) - (keeps_refined ? 3.15f : 3.f)) > 1e-4f),
        0);
    EXPECT_EQ(cv::countNonZero(flow.x(inside_bent) != 3.2f), 0);
    EXPECT_EQ(cv::countNonZero(flow.x(inside_further) != (keeps_refined ? 3.6f : 3.f)), 0);
    EXPECT_EQ(flow.x(20, 2), 3);
  }
}

// The frame has moved by (6, 0), and the brighter frame's flow refines that motion, matching no
// better, by a little less than half a pixel of the frame in one square and a little more in the
// other, as two takes of one bend may. Both squares go the same part of the way to the camera:
// a refinement is not kept whole on one side of the most it may be and dropped on the other.
TEST(HighlightCheck, ARefinementThatMatchesNoBetterFadesIntoTheCamerasMotion) {
  const cv::Mat image = texture({512, 384});
  const DIS_PARA para = dis_parameters(image.size(), 1);
  const DisRefPyramid reference = build_gradient_pyramid(image, para);
  const DisFlowPyramid frame = build_binned_pyramid(moved(image, {6, 0}), para);
  const cv::Rect below(4, 4, 8, 8), above(18, 4, 8, 8), inside_below(6, 6, 4, 4),
      inside_above(20, 6, 4, 4);
  Flow flow = uniform_flow({32, 24}, {3, 0});
  flow.x(below) = 3.24f;
  flow.x(above) = 3.26f;
  follow_the_camera_where_nothing_matches(reference, frame, para, flow, {}, Exposure::kBrighter);

  const double kept_below = cv::mean(flow.x(inside_below))[0] - 3;
  const double kept_above = cv::mean(flow.x(inside_above))[0] - 3;
  EXPECT_GT(kept_below, 0.05);
  EXPECT_LT(kept_below, 0.2);
  EXPECT_NEAR(kept_above, kept_below, 0.03);
  EXPECT_EQ(cv::countNonZero(flow.x(cv::Rect(14, 14, 4, 4)) != 3), 0);
}

}  // namespace
}  // namespace qohdr::test

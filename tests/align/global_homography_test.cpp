#include "align/global/global_homography.h"

#include <opencv2/imgproc.hpp>
#include <set>
#include <string>

#include "align/flow/homography_flow.h"
#include "align/global/corner_quadtree.h"
#include "align/global/homography_model.h"
#include "align/global/three_frames.h"
#include "neon/binning.h"
#include "tests/align/truth.h"
#include "tests/support/settings.h"

namespace qohdr::test {
namespace {

cv::KeyPoint keypoint(float x, float y, float response) { return {x, y, 7, -1, response}; }

// The global alignment's parameters under a tuning file of these values.
GLOBAL_ALIGN_PARA tuned_params(const std::string& values) {
  const ScopedTuning tuning("algo_params: {align: {global_align: {" + values + "}}}");
  GLOBAL_ALIGN_PARA params;
  load_global_align_params(params);
  return params;
}

TEST(GlobalAlignParams, TuningOverridesOnlyWhatIsInRange) {
  const ScopedTuning tuning(
      "algo_params: {align: {global_align: {total_level: 3, bad_ratio: 0.25, block_win_size: 1,"
      " resize_factor: 2, search_range: -4, cp_thre: many}}}");
  GLOBAL_ALIGN_PARA params = {.cp_min_distance = 1, .global_align_good = true};
  load_global_align_params(params, true);
  EXPECT_EQ(params.total_level, 3);
  EXPECT_EQ(params.bad_ratio, 0.25f);
  EXPECT_EQ(params.block_win_size, 28);
  EXPECT_EQ(params.resize_factor, 4);
  EXPECT_EQ(params.search_range, 48);
  EXPECT_EQ(params.cp_thre, 8);
  EXPECT_EQ(params.cp_min_distance, 20);
  EXPECT_FALSE(params.global_align_good);
  EXPECT_TRUE(params.skip_warp);
}

// The grid's areas and quota together set how many corners the fits are given, and a rigid fit's
// time grows with the cube of that count: a grid that would give more than 256 keeps the default.
TEST(GlobalAlignParams, TuningKeepsTheDefaultGridWhereItWouldGiveTooManyCorners) {
  const struct {
    const char* tuned;
    int quota, width, height;
  } cases[] = {
      {"max_cp_num_per_area: 10", 10, 6, 4},  // 240 corners
      {"max_cp_num_per_area: 11", 6, 6, 4},   // 264
      {"max_cp_num_per_area: 1000000000", 6, 6, 4},
      {"max_cp_num_per_area: 1, area_num_in_width: 16, area_num_in_height: 16", 1, 16, 16},
      {"max_cp_num_per_area: 0, area_num_in_width: 256, area_num_in_height: 1", 0, 256, 1},
      {"area_num_in_width: 256, area_num_in_height: 256", 6, 6, 4},
      {"max_cp_num_per_area: 100, area_num_in_width: 0", 100, 0, 4},
  };
  for (const auto& [tuned, quota, width, height] : cases) {
    SCOPED_TRACE(tuned);
    const GLOBAL_ALIGN_PARA params = tuned_params(tuned);
    EXPECT_EQ(params.max_cp_num_per_area, quota);
    EXPECT_EQ(params.area_num_in_width, width);
    EXPECT_EQ(params.area_num_in_height, height);
  }
}

// A block's first match searches its whole window at a quarter of its size, and its time grows
// with the square of the window's side: a block or a range wider than 128 pixels keeps the default.
TEST(GlobalAlignParams, TuningKeepsTheDefaultBlockWhereItsSearchWouldTakeTooLong) {
  const struct {
    const char* tuned;
    int block, range;
  } cases[] = {
      {"block_win_size: 128, search_range: 128", 128, 128},
      {"block_win_size: 129", 28, 48},
      {"search_range: 129", 28, 48},
      {"block_win_size: 16384, search_range: 16384", 28, 48},
      {"block_win_size: 2, search_range: 0", 2, 0},
  };
  for (const auto& [tuned, block, range] : cases) {
    SCOPED_TRACE(tuned);
    const GLOBAL_ALIGN_PARA params = tuned_params(tuned);
    EXPECT_EQ(params.block_win_size, block);
    EXPECT_EQ(params.search_range, range);
  }
}

TEST(Corners, AreSpacedWithinAndAcrossAreasUpToAQuota) {
  const std::vector<cv::KeyPoint> keypoints = {
      keypoint(10.9f, 3.2f, 90), keypoint(30, 3, 80),   // 20 apart: too close
      keypoint(25, 18, 70),                             // 15 and 15 apart: far enough
      keypoint(95, 80, 60),      keypoint(60, 50, 50),  // over the left area's quota
      keypoint(105, 80, 65),                            // crowds the 60 from the right area
  };
  const std::vector<CornerPoint> expected = {{10, 3, 90}, {25, 18, 70}, {105, 80, 65}};
  EXPECT_EQ(select_corners_on_grid(keypoints, 3, {2, 1}, 20, {200, 100}), expected);
}

TEST(Corners, AvoidSaturatedSurroundings) {
  cv::Mat1b image(60, 120, 100);
  image.colRange(60, 120) = 255;
  for (const int x : {30, 90}) {
    image(cv::Rect(x - 1, 29, 3, 3)) -= 60;
    image(30, x) -= 30;
  }
  const std::vector<CornerPoint> corners = detect_align_corners({}, image);
  ASSERT_EQ(corners.size(), 1u);
  EXPECT_EQ(cv::Point(corners[0].x, corners[0].y), cv::Point(122, 122));
}

// For a brighter frame, a shadow that the reference shows nearly black keeps corners of its own,
// fainter than the threshold; an area that has corners at the threshold takes no faint ones.
TEST(Corners, AnAreaWithoutStrongCornersTakesFaintOnesForABrighterFrame) {
  using Found = std::set<std::pair<int, int>>;
  const auto corners = [](bool strong_on_the_right, bool for_brighter_frame) {
    cv::Mat1b image(96, 192, 100);
    image(cv::Rect(47, 47, 3, 3)) -= 40;
    if (strong_on_the_right) image(cv::Rect(143, 47, 3, 3)) -= 40;
    image(cv::Rect(111, 15, 3, 3)) -= 5;  // faint
    image.colRange(0, 96) /= 8;           // the left half in shadow: its corner turns faint
    GLOBAL_ALIGN_PARA params = {.area_num_in_width = 2, .area_num_in_height = 1};
    Found found;
    for (const CornerPoint& c : detect_align_corners(params, image, for_brighter_frame)) {
      found.insert({c.x / params.resize_factor, c.y / params.resize_factor});
    }
    return found;
  };
  EXPECT_EQ(corners(true, true), (Found{{48, 48}, {144, 48}}));
  EXPECT_EQ(corners(false, true), (Found{{48, 48}, {112, 16}}));
  EXPECT_EQ(corners(true, false), (Found{{144, 48}}));
}

TEST(Corners, QuadtreeKeepsTheStrongestOfEachClusterInATallImage) {
  std::vector<cv::KeyPoint> keypoints;
  for (const cv::Point2f p : {cv::Point2f(10, 10), {80, 20}, {15, 380}, {85, 370}}) {
    for (int i = 0; i < 5; ++i) keypoints.push_back(keypoint(p.x + i, p.y, i == 2 ? 9 : 1));
  }
  std::set<float> columns;
  for (const cv::KeyPoint& k : distribute_corners_quadtree(keypoints, {100, 400}, 4)) {
    columns.insert(k.pt.x);
  }
  EXPECT_EQ(columns, std::set<float>({12, 82, 17, 87}));
}

TEST(BlockMatch, FindsTheBlockAlsoWhereTheWindowIsClipped) {
  const cv::Mat reference = texture({320, 240});
  const struct {
    int total_level;
    cv::Point corner, shift;
  } kCases[] = {{2, {162, 122}, {0, 0}},
                {2, {162, 122}, {-44, 12}},
                {3, {162, 122}, {7, -4}},
                {2, {18, 222}, {8, -16}}};
  for (const auto& [total_level, corner, shift] : kCases) {
    const CornerBlock block = match_corner_block({.total_level = total_level},
                                                 moved(reference, shift), reference, corner);
    EXPECT_LT(cv::norm(block.match - cv::Point2f(corner + shift)), 0.1);
    EXPECT_GT(block.ncc, 0.99);
  }
}

// A coarse match stands for two finer positions, and the finer search must look at both. The
// finest level then places the match between its positions: ending at half size, where positions
// are two pixels apart, a shift is still found to a fraction of a pixel.
TEST(BlockMatch, FindsSmallShiftsToAFractionOfAPixel) {
  const cv::Mat reference = texture({320, 240});
  const cv::Point corner(162, 122);
  for (const int total_level : {2, 3}) {
    float worst = 0;
    for (float dy = -3; dy <= 3; dy += 0.75f) {
      for (float dx = -3; dx <= 3; dx += 0.5f) {
        const cv::Point2f shift(dx, dy);
        const CornerBlock block = match_corner_block({.total_level = total_level},
                                                     moved(reference, shift), reference, corner);
        const cv::Point2f miss = block.match - (cv::Point2f(corner) + shift);
        worst = std::max({worst, std::abs(miss.x), std::abs(miss.y)});
      }
    }
    EXPECT_LT(worst, total_level == 2 ? 0.35f : 0.25f) << "ending at level " << total_level;
  }
}

TEST(GlobalHomography, TakesTheFrameToTheReferenceAndGradesTheMotion) {
  const cv::Mat reference = texture({800, 600});
  // A shift between the positions of the block search is found to a fraction of a pixel.
  const struct {
    cv::Point2f shift;
    bool accepted, good;
    double tolerance;  // pixels
  } kCases[] = {{{0, 0}, true, true, 0.1},
                {{4, 0}, true, true, 0.1},
                {{-8, 12}, true, false, 0.1},
                {{-7.5f, 3.25f}, true, false, 0.3},
                {{40, 0}, false, false, 0}};
  for (const auto& [shift, accepted, good, tolerance] : kCases) {
    SCOPED_TRACE(shift);
    GLOBAL_ALIGN_PARA params;
    const cv::Mat H = estimate_global_homography(params, moved(reference, shift), reference,
                                                 binning_by4_8UC1_neon(reference));
    ASSERT_EQ(!H.empty(), accepted);
    EXPECT_EQ(params.global_align_good, good);
    if (!accepted) continue;
    EXPECT_LT(cv::norm(project(H, cv::Point2f(400, 300) + shift) - cv::Point2f(400, 300)),
              tolerance);
    EXPECT_LT(flow_error(global_flow(H, reference.size()), shift, 0), tolerance);
  }
}

// A brighter frame shows a shadow that the reference shows nearly black, and the homography holds
// there too, not only where the reference is lit: fitted to blocks in the lit half alone, it missed
// the frame's corners on the dark side by nearly two pixels.
TEST(GlobalHomography, HoldsOverTheReferencesShadow) {
  const cv::Mat scene = texture({1024, 768}, 3);
  const cv::Matx23d turned = cv::getRotationMatrix2D({512, 384}, -0.15, 1);
  const cv::Matx23d hand_held = turned + cv::Matx23d(0, 0, -7.4, 0, 0, 6.2);
  cv::RNG rng(5);
  const auto grainy = [&](const cv::Mat& image) {
    cv::Mat1f grain(image.size());
    rng.fill(grain, cv::RNG::NORMAL, 0, 1.5);
    cv::Mat result;
    cv::add(image, grain, result, cv::noArray(), CV_8U);
    return result;
  };
  cv::Mat frame;
  cv::warpAffine(scene, frame, hand_held, scene.size(), cv::INTER_CUBIC, cv::BORDER_REFLECT);
  frame = grainy(frame);
  cv::Mat reference = scene.clone();
  reference.colRange(0, 512) /= 8;
  reference = grainy(reference);

  GLOBAL_ALIGN_PARA params;
  const cv::Mat H =
      estimate_global_homography(params, frame, reference, binning_by4_8UC1_neon(reference));
  ASSERT_FALSE(H.empty());
  for (const cv::Point2f corner : {cv::Point2f(0, 0), {1023, 0}, {0, 767}, {1023, 767}}) {
    const cv::Vec2d in_frame = hand_held * cv::Vec3d(corner.x, corner.y, 1);
    EXPECT_LT(cv::norm(project(H, cv::Point2f(in_frame[0], in_frame[1])) - corner), 0.3) << corner;
  }
}

TEST(GlobalHomography, NeedsMoreBlocksWhenHalfTheImageIsSaturated) {
  const auto is_fitted = [](const cv::Mat& image, int count) {
    std::vector<CornerPoint> corners;
    for (int i = 0; i < count; ++i) corners.push_back({22 + i % 7 * 20, 22 + i / 7 * 24, 1});
    GLOBAL_ALIGN_PARA params;
    return !homography_from_corner_blocks(params, corners, image, image).empty();
  };
  cv::Mat image = texture({400, 200});
  EXPECT_FALSE(is_fitted(image, 14));
  EXPECT_TRUE(is_fitted(image, 15));
  image.colRange(160, 400) = 255;
  EXPECT_FALSE(is_fitted(image, 44));
  EXPECT_TRUE(is_fitted(image, 45));
}

TEST(GlobalHomography, CornerCheckLimitsShiftAndScale) {
  const auto passes = [](double scale, double shift) {
    return check_homography_corners(cv::Mat(cv::Matx33d(scale, 0, shift, 0, 1, 0, 0, 0, 1)), 12,
                                    {400, 300});
  };
  EXPECT_TRUE(passes(1, 10));
  EXPECT_FALSE(passes(1, 11));
  EXPECT_TRUE(passes(0.96, 0));
  EXPECT_FALSE(passes(0.94, 0));
}

TEST(ThreeFrames, AreWarpedOntoTheMiddleOneOrElseCopied) {
  const Bracket bracket(1, /*moving_patch=*/false);
  const cv::Size size = Bracket::scene().size();
  std::vector<cv::Mat> out(3), H(3);
  GLOBAL_ALIGN_PARA params;
  process(params, bracket.y, bracket.uv, out, 1, H);
  for (int i = 0; i < 3; ++i) {
    // Blocks are matched at half size, and no flow follows.
    EXPECT_TRUE(bracket.is_aligned(i, YuvPlanes::of_buffer(out[i], size), 2));
  }

  params.area_num_in_width = 0;
  process(params, bracket.y, bracket.uv, out, 1, H);
  EXPECT_TRUE(H[2].empty());
  EXPECT_TRUE(same_pixels(YuvPlanes::of_buffer(out[2], size), {bracket.y[2], bracket.uv[2]}));

  params.skip_warp = true;
  out.assign(3, cv::Mat());
  process(params, bracket.y, bracket.uv, out, 1, H);
  EXPECT_TRUE(out[1].empty());
  EXPECT_THROW(process(params, bracket.y, bracket.uv, out, 0, H), cv::Exception);
}

TEST(SignedSqrtCompress, IsOddAndContinuous) {
  for (const auto& [x, y] :
       {std::pair(0.f, 0.f), {6, 4.392f}, {23.999f, 12}, {24, 12}, {100, 50}}) {
    EXPECT_NEAR(signed_sqrt_compress(x), y, 1e-3);
    EXPECT_NEAR(signed_sqrt_compress(-x), -y, 1e-3);
  }
}

}  // namespace
}  // namespace qohdr::test

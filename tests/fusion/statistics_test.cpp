#include <gtest/gtest.h>

#include "fusion/statistics/face_region.h"
#include "fusion/statistics/tone_fit.h"

namespace qohdr {
namespace {

// Each of the levels 0 to 199 holds 0.5 % of the pixels.
cv::Mat ramp() {
  cv::Mat image(10, 200, CV_8UC1);
  for (int x = 0; x < image.cols; ++x) image.col(x) = x;
  return image;
}

cv::Mat flat(int level) { return {10, 200, CV_8UC1, cv::Scalar(level)}; }

class ToneStatisticsTest : public ::testing::Test {
 protected:
  // With its largest box of 100 pixels.
  static FaceMask faces(const cv::Mat& mask) { return {mask, 100}; }

  Face_relate_para record;
};

TEST_F(ToneStatisticsTest, HighlightsIncludeTheirBoundaryLevelAndShadowsDoNot) {
  float other = 0;
  const RegionMeans bright = getBrightRegionMap(ramp(), flat(7), ramp(), flat(9), &other, 99.5f);
  EXPECT_EQ(bright.ev0, 198.5f);
  EXPECT_EQ(bright.fused, 7);
  EXPECT_EQ(other, 9);
  EXPECT_EQ(getBrightRegionMap(ramp(), flat(7), ramp(), {}, nullptr, 0).ev0, 99.5f);

  EXPECT_EQ(getDartRegionMap(ramp(), flat(7), ramp(), 5).ev0, 4.5f);
  EXPECT_EQ(getDartRegionMap(ramp(), flat(7), ramp(), 100).ev0, 99.5f);
  EXPECT_EQ(getDartRegionMap(ramp(), flat(7), flat(0), 5).fused, 0);
  EXPECT_THROW(getDartRegionMap(ramp(), flat(7).colRange(0, 9), ramp(), 5), cv::Exception);
}

// A light that the darkest exposure clips shows its own level in every exposure: neither it nor
// the pixels that its blur reaches tell where the highlights stand. An image clipped all over keeps
// its brightest pixels.
TEST_F(ToneStatisticsTest, TheHighlightsLeaveOutALightThatEvenTheDarkestExposureClips) {
  cv::Mat darkest = ramp();
  darkest(cv::Rect(100, 4, 3, 3)) = 255;
  darkest.at<uint8_t>(8, 104) = 240;  // the light's blur, two pixels from it
  float other = 0;
  const RegionMeans bright = getBrightRegionMap(darkest, flat(7), darkest, darkest, &other, 99.5f);
  EXPECT_EQ(bright.ev0, 198.5f);
  EXPECT_EQ(other, 198.5f);

  EXPECT_EQ(getBrightRegionMap(flat(255), flat(7), flat(255), {}, nullptr, 99.5f).ev0, 255);
}

// The share's edge falls inside a level: that level counts in the part that fills the share, so
// that two takes of a scene in which two pixels crossed into the top level measure alike, where a
// region cut at a level went from 39 pixels to 11 and its fused mean from 206.9 to 230.
TEST_F(ToneStatisticsTest, TheBrightShareCountsTheLevelAtItsEdgeInPart) {
  EXPECT_EQ(bright_share_means(ramp(), flat(7), ramp(), 99.5f).ev0, 199);
  cv::Mat darkest = ramp();
  darkest(cv::Rect(100, 4, 3, 3)) = 255;
  darkest.at<uint8_t>(8, 104) = 240;
  EXPECT_EQ(bright_share_means(darkest, flat(7), darkest, 99.5f).ev0, 199);

  for (const int crossed : {9, 11}) {
    SCOPED_TRACE(crossed);
    cv::Mat levels = flat(100);
    levels.row(0).colRange(0, 39) = 240;
    levels.row(0).colRange(0, crossed) = 250;
    cv::Mat fused = levels.clone();
    fused.setTo(230, levels == 250);
    fused.setTo(200, levels == 240);
    const RegionMeans bright = top_share_means(levels, fused, levels, 0.005);
    EXPECT_FLOAT_EQ(bright.fused, crossed == 9 ? 227 : 230);
    EXPECT_FLOAT_EQ(bright.ev0, crossed == 9 ? 249 : 250);
  }
  EXPECT_EQ(top_share_means(ramp(), flat(7), ramp(), 0.005, flat(0)).fused, 0);
}

TEST_F(ToneStatisticsTest, BoxMasksAndConfidenceMasksMeasureTheWellExposedFace) {
  for (const int full : {1, 255}) {
    cv::Mat left_half = flat(0);
    left_half.colRange(0, 100) = full;
    EXPECT_FLOAT_EQ(getFaceArea(ramp(), faces(left_half)), 0.32f) << full;  // the levels 36 to 99
    EXPECT_FLOAT_EQ(get_face_mean(ramp(), faces(left_half)), 67.5f) << full;
  }
  EXPECT_EQ(get_face_mean(ramp(), {}), 0);
  EXPECT_EQ(getFaceArea(ramp(), {flat(1), 0.1f}), 0);
}

// A backlit or clipped face is still a face, however little of it is well exposed, and its level
// is what its pixels show: a clipped face is a bright one, not a black one.
TEST_F(ToneStatisticsTest, AFaceWithNoWellExposedPixelStillCounts) {
  cv::Mat left_half = flat(0);
  left_half.colRange(0, 100) = 1;
  for (const int level : {0, 35, 220, 255}) {
    const float area = getFaceArea(flat(level), faces(left_half));
    EXPECT_GT(area, 0) << level;
    EXPECT_LT(area, 1e-6f) << level;
    EXPECT_FLOAT_EQ(get_face_mean(flat(level), faces(left_half)), level) << level;
  }
  // Half of the face at 230 and half at 250, and black beside it: the face's own pixels count, by
  // their mask values, in the face means of the tone match too, for the fused face as well.
  cv::Mat clipped = flat(0);
  clipped.colRange(0, 50) = 230;
  clipped.colRange(50, 100) = 250;
  cv::Mat fused = flat(0);
  fused.colRange(0, 100) = 160;
  for (const int full : {1, 255}) {
    cv::Mat face = flat(0);
    face.colRange(0, 100) = full;
    EXPECT_FLOAT_EQ(get_face_mean(clipped, faces(face)), 240) << full;
    Face_relate_para fresh;
    const RegionMeans means = getFaceRegionMap(clipped, fused, face, fresh);
    EXPECT_FLOAT_EQ(means.ev0, 240) << full;
    EXPECT_FLOAT_EQ(means.fused, 160) << full;
  }
  EXPECT_EQ(getFaceArea(flat(255), faces(flat(0))), 0);
  EXPECT_FALSE(update_face_lock(record, flat(255), false, faces(left_half)));
  EXPECT_GT(record.face_area, 0);
}

// The face that the reference holds in shadow, under a light around it that it clips, is aimed part
// of the way to what the brighter frame shows. Around the face, the upper half of the frame is that
// light and the lower half as dark as hair and clothes, so that the frame around the face is on the
// whole no brighter than a wall. A face merely dim, or dark in an even light, keeps its level.
TEST_F(ToneStatisticsTest, OnlyABacklitFaceIsAimedAtTheBrighterFramesLevel) {
  struct Case {
    int face, light, brighter;
    float low, high;  // the aimed level lies in [low, high]
  };
  const Case cases[] = {
      {90, 255, 180, 130, 140},   // backlit: half of the way
      {115, 255, 180, 128, 134},  // backlit but not deep: less of the way
      {150, 255, 220, 150, 150},  // lit well enough
      {50, 200, 100, 50, 50},     // a dark complexion before a bright wall that is not clipped
      {50, 80, 100, 50, 50},      // a dim picture
      {220, 255, 255, 220, 220},  // no darker than the light
      {90, 255, 60, 90, 90},      // the brighter frame is no brighter
      {60, 255, 255, 135, 140},   // the brighter frame clips: its level counts as 219 at most
  };
  constexpr int kDark = 40;
  const cv::Rect box(50, 20, 20, 20);
  for (const Case& c : cases) {
    cv::Mat ev0(60, 120, CV_8UC1, cv::Scalar(kDark)), brighter(60, 120, CV_8UC1, cv::Scalar(255));
    cv::Mat mask(60, 120, CV_8UC1, cv::Scalar(0));
    ev0.rowRange(0, 30) = c.light;
    ev0(box) = c.face;
    brighter(box) = c.brighter;
    mask(box) = 1;
    const float aimed = aim_for_backlit_face(c.face, ev0, brighter, mask);
    EXPECT_GE(aimed, c.low) << c.face << " " << c.light << " " << c.brighter;
    EXPECT_LE(aimed, c.high) << c.face << " " << c.light << " " << c.brighter;
  }
  EXPECT_EQ(aim_for_backlit_face(50, flat(250), flat(100), {}), 50);
  EXPECT_EQ(aim_for_backlit_face(50, flat(50), flat(100), flat(1)), 50);  // nothing around it
}

// The mirror case: a face that the reference clips over much of it is aimed part of the way down
// to what the nearest darker frame shows of its unclipped pixels, or of all of it where none is,
// and a face that the reference exposes well keeps its level. The face's upper rows are clipped,
// its lower ones at 200.
TEST_F(ToneStatisticsTest, AFaceThatTheReferenceClipsIsAimedTowardsTheNearestDarkerFrame) {
  struct Case {
    int clipped_rows;   // of the face's 20
    int first, second;  // the other frames' level over the face
    float aimed;
  };
  const Case cases[] = {
      {0, 120, 60, 200},    // nothing clipped
      {2, 120, 60, 200},    // a tenth clipped: a highlight on the skin
      {8, 120, 60, 180},    // two fifths: a quarter of the way
      {16, 120, 60, 160},   // four fifths: half of the way
      {16, 60, 120, 160},   // the nearer darker frame second, as where the reference is brightest
      {16, 230, 255, 200},  // no other frame is darker
      {16, 230, 120, 160},  // one brighter frame, one darker
      {20, 120, 60, 160},   // all of it: what the darker frame shows of the whole face
  };
  const cv::Rect box(50, 20, 20, 20);
  for (const Case& c : cases) {
    cv::Mat ev0(60, 120, CV_8UC1, cv::Scalar(250)), mask(60, 120, CV_8UC1, cv::Scalar(0));
    cv::Mat first(60, 120, CV_8UC1, cv::Scalar(c.first)),
        second(60, 120, CV_8UC1, cv::Scalar(c.second));
    ev0(box) = 200;
    ev0(box).rowRange(0, c.clipped_rows) = 255;
    mask(box) = 1;
    EXPECT_FLOAT_EQ(aim_for_clipped_face(200, ev0, {&first, &second}, mask), c.aimed)
        << c.clipped_rows << " " << c.first << " " << c.second;
  }
  const cv::Mat darker = flat(100);
  EXPECT_EQ(aim_for_clipped_face(0, flat(255), {&darker}, flat(1)), 0);  // no unclipped pixel
  EXPECT_EQ(aim_for_clipped_face(200, flat(255), {&darker}, {}), 200);   // no face
}

TEST_F(ToneStatisticsTest, TheLockHoldsOnlyForTheSameSceneOnRequest) {
  EXPECT_FALSE(update_face_lock(record, ramp(), true, faces(flat(1))));
  const float area = record.face_area;
  record.lock_scales1.resize(3);
  EXPECT_TRUE(update_face_lock(record, ramp() + 2, true, {}));
  EXPECT_EQ(record.face_area, area);
  EXPECT_EQ(record.lock_scales1.size(), 3u);

  EXPECT_FALSE(update_face_lock(record, ramp(), false, {}));
  EXPECT_EQ(record.face_area, 0);
  EXPECT_TRUE(record.lock_scales1.empty());
  EXPECT_FALSE(update_face_lock(record, ramp().rowRange(0, 5), true, {}));
  EXPECT_FALSE(update_face_lock(record, ramp().rowRange(0, 5) / 4, true, {}));
}

TEST_F(ToneStatisticsTest, ALockedFaceFollowsOnlyASmallDrift) {
  EXPECT_EQ(getFaceRegionMap(flat(90), flat(100), {}, record).fused, 0);
  EXPECT_EQ(getFaceRegionMap(flat(90), flat(100), flat(1), record).ev0, 90);
  record.is_lock_face = true;
  EXPECT_EQ(getFaceRegionMap(flat(120), flat(107), flat(1), record).ev0, 90);
  EXPECT_EQ(getFaceRegionMap(flat(120), flat(107), flat(1), record).fused, 107);
  EXPECT_EQ(getFaceRegionMap(flat(120), flat(108), flat(1), record).fused, 100);
  EXPECT_EQ(getFaceRegionMap(flat(120), flat(107), {}, record).fused, 100);
}

TEST_F(ToneStatisticsTest, TheMiddleAnchorIsTheShadowsOrTheBandAroundGrey) {
  const struct {
    int first_ev;
    bool check_expo;
    float clipped, target;
  } cases[] = {{0, false, 0, 17.5f},
               {0, true, 0.05f, 17.5f},
               {0, true, 0.01f, 85},
               {-6, true, 0.01f, 128.5f},
               {6, false, 1, 128.5f}};
  for (const auto& [first_ev, check_expo, clipped, target] : cases) {
    EXPECT_EQ(calc_mid_tone_adjust(ramp(), flat(60), record, check_expo, clipped, first_ev).ev0,
              target);
  }
  record.is_lock_face = true;
  EXPECT_EQ(calc_mid_tone_adjust(ramp(), flat(60), record, false, 1, -6).ev0, 128.5f);
}

TEST_F(ToneStatisticsTest, ImplausibleLinesAreLimitedOrRejected) {
  const struct {
    const char* name;
    RegionMeans pt2, pt1;
    float cap, face_area;
    bool dark_scene;
    ToneLine line;
    bool usable;
  } cases[] = {
      {"plain", {110, 100}, {20, 25}, 30, 0, false, {1.2f, -10}, true},
      {"slope floor", {60, 70}, {20, 20}, 30, 0, false, {1, -10}, true},
      {"capped", {100, 50}, {52, 10}, 30, 0, false, {1.4f, 30}, true},
      {"too steep", {100, 70}, {20, 30}, 30, 0, false, {2, -40}, false},
      {"face", {100, 70}, {20, 30}, 30, 0.1f, false, {1.4f, 2}, true},
      {"dark scene", {80, 100}, {10, 30}, 30, 0, true, {0.8f, 0}, true},
      {"empty regions", {0, 0}, {0, 0}, 30, 0.1f, false, {1, 0}, false},
      {"to white", {250, 200}, {135, 105}, kUpperSegment, 0, false, {0.8f, 51}, true},
      {"steepest", {255, 150}, {90, 100}, kUpperSegment, 0, false, {1.25f, -35}, true},
      // A mid-tone lifted from 100 to 180 leaves the highlights 75 levels for 155.
      {"lifted", {254, 240}, {180, 100}, kUpperSegment, 0, false, {0.48387f, 131.613f}, true},
  };
  for (const auto& c : cases) {
    record.face_area = c.face_area;
    record.m10_top_dark = c.dark_scene;
    bool usable = true;
    const ToneLine line = calc_evm_slope_intercept(record, usable, c.pt2, c.pt1, c.cap, 1);
    EXPECT_NEAR(line.slope, c.line.slope, 1e-4) << c.name;
    EXPECT_NEAR(line.intercept, c.line.intercept, 1e-3) << c.name;
    EXPECT_EQ(usable, c.usable) << c.name;
  }
}

// The gain is kept up to the level that it takes to 200, and bends there so that the brightest
// fused highlights come out at 245, with room for their detail below white; where the gain leaves
// them that room, it is kept whole.
TEST_F(ToneStatisticsTest, AGainThatWouldTakeTheHighlightsIntoWhiteBendsBelowThem) {
  const ToneLine gain{1.25f, -10};
  const std::optional<PiecewiseLine> curve = with_highlights_rolled_off(gain, 220);
  ASSERT_TRUE(curve);
  const float knee = 168;  // 1.25 x 168 - 10 = 200
  for (const float level : {0.0f, 100.0f, knee}) EXPECT_FLOAT_EQ(curve->at(level), gain.at(level));
  EXPECT_FLOAT_EQ(curve->at(220), 245);
  EXPECT_GT(curve->at(knee + 1), curve->at(knee));
  EXPECT_LT(curve->at(knee + 1) - curve->at(knee), gain.slope);

  EXPECT_FALSE(with_highlights_rolled_off(gain, 204));  // taken to 245 by the gain itself
}

}  // namespace
}  // namespace qohdr

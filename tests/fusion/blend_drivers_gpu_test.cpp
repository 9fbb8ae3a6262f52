#include <algorithm>
#include <cmath>
#include <functional>
#include <opencv2/imgproc.hpp>
#include <tuple>
#include <utility>
#include <vector>

#include "fusion/collapse/blend_driver.h"
#include "fusion/collapse/bokeh_driver.h"
#include "fusion/collapse/flash_driver.h"
#include "fusion/collapse/selfie_driver.h"
#include "fusion/collapse/two_pass_driver.h"
#include "fusion/stages/merge_state.h"
#include "fusion/statistics/face_mask.h"
#include "fusion/statistics/tone_fit.h"
#include "tests/fusion/fused_ramps.h"

namespace qohdr::test::ramps {
namespace {

class BlendDriversTest : public GpuTest {
 protected:
  cv::Mat generic(const cv::Mat& fused, MergeType mode, const cv::Mat& ev0, const cv::Mat& evm,
                  double trust = 255, const cv::Mat& face = {}) {
    const SharedImages pyr = fused_pyramid(fused);
    oclMergeLaplacePyr_y_blend(pyr, mode, exposure(evm), exposure(ev0), exposure(ev0),
                               exposure(ramp(trust, trust)), face, statistics, record, true, true,
                               debug);
    return pyr[0]->to_mat();
  }

  cv::Mat two_pass(const cv::Mat& fused, MergeType mode, const cv::Mat& ev0,
                   const cv::Mat& face = {}) {
    const SharedImages pyr = fused_pyramid(fused), dark = exposure(ev0 / 2), same = exposure(ev0);
    oclMergeLaplacePyr_y_blend_Q4V(pyr, mode, dark, dark, dark, same, same, face, record, {},
                                   statistics, debug);
    return pyr[0]->to_mat();
  }

  // A pyramid of `levels` entries.
  static cv::Mat flash(const cv::Mat& fused, int levels = kLevels) {
    SharedImages pyr =
        oclBuildLaplacePyr_OnLayer0(std::make_shared<ClImage>(upload_as(fused, kHalf)), levels - 1);
    pyr.pop_back();
    oclMergeLaplacePyr_y_flash(pyr);
    return pyr[0]->to_mat();
  }

  static cv::Mat selfie(const cv::Mat& fused) {
    const SharedImages pyr = fused_pyramid(fused);
    oclMergeLaplacePyr_y_blend_selfie(pyr, FRONT_CAMERA, exposure(fused / 2, 0), {}, 0, {});
    return pyr[0]->to_mat();
  }

  // `fused` stands for the frames' level `finest_level`.
  cv::Mat bokeh(const cv::Mat& fused, MergeType mode, int which, int finest_level = 0) {
    const SharedImages pyr = fused_pyramid(fused);
    oclMergeLaplacePyr_y(pyr, exposure(fused / 2, finest_level), mode, which, scene_lock,
                         finest_level);
    return pyr[0]->to_mat();
  }

  Face_relate_para record;
  Face_relate_para scene_lock;  // the bokeh collapse's, kept from call to call
  ExposureStatistics statistics = statistics_of(0.1f, 0.1f);
  exif_needed_info debug;
};

TEST_F(BlendDriversTest, APictureThatMatchesItsReferenceKeepsItsTones) {
  const cv::Mat picture = ramp(20, 230);
  for (const MergeType mode : {REAR_CAMERA, FRONT_CAMERA, SELFIE_PHASE2}) {
    EXPECT_TRUE(matches(generic(picture, mode, picture, picture / 2), picture, 1.5)) << mode;
    EXPECT_TRUE(matches(bokeh(picture, mode, 2), picture, 1.5)) << mode;
  }
  // The coarse phases read the dark frame's level of each fused level's size, wherever they start.
  for (const int finest_level : {0, 2, 3}) {
    EXPECT_TRUE(matches(bokeh(picture, BOKEH_CAMERA, -1, finest_level), picture, 1))
        << finest_level;
  }
  EXPECT_TRUE(matches(two_pass(picture, REAR_CAMERA, picture), picture, 1.5));
  EXPECT_TRUE(matches(two_pass(picture, SELFIE_PHASE2, picture), picture, 1.5));
  EXPECT_THROW(generic(picture, BOKEH_CAMERA, picture, picture), cv::Exception);
  EXPECT_THROW(two_pass(picture, FRONT_CAMERA, picture), cv::Exception);
  EXPECT_THROW(bokeh(picture, REAR_CAMERA_PHASE2, 2), cv::Exception);
}

TEST_F(BlendDriversTest, TheBoostScalesTheDetailAndNotTheBrightness) {
  const cv::Mat picture = noise(kSize, CV_32F, 1, 90, 110);
  cv::Scalar mean, deviation, original_mean, original_deviation;
  cv::meanStdDev(picture, original_mean, original_deviation);
  cv::meanStdDev(generic(picture, SELFIE_PHASE2, picture, picture), mean, deviation);
  EXPECT_NEAR(mean[0], original_mean[0], 0.2);
  EXPECT_NEAR(deviation[0] / original_deviation[0], 1.1, 0.02);
}

TEST_F(BlendDriversTest, WhatLeavesTheRangeIsPulledBack) {
  const cv::Mat wide = ramp(-25, 290), ev0 = ramp(0, 255);
  statistics = statistics_of(0.1f, 0);
  statistics.ev0_dark_area = 0.5f;  // no tone matching
  for (const cv::Mat& result :
       {generic(wide, REAR_CAMERA, ev0, ev0 / 2), bokeh(wide, BOKEH_CAMERA, -3)}) {
    EXPECT_GT(column_mean(result, 0), -5);
    EXPECT_LT(column_mean(result, kSize.width - 1), 262);
  }
  statistics.ev0_expo_area = 0;
  const int highlight = kSize.width * 7 / 8;
  EXPECT_LT(column_mean(two_pass(wide, SELFIE_PHASE2, ev0), highlight),
            column_mean(wide, highlight) - 4);
}

// A dark edge undershoots below black, beside a sky whose highlights only the darker frames show
// and whose brightest part reaches white. The lift out of the undershoot must neither flatten the
// sky nor carry its brightest part over white, where it would be clipped flat.
TEST_F(BlendDriversTest, TheLiftOutOfAnUndershootLeavesTheHighlightsTheirContrast) {
  const int edge = 30, low = 50, high = kSize.width - 1;
  cv::Mat picture = ramp(130, 254);
  picture.colRange(0, edge) = -40;
  cv::Mat ev0 = ramp(255, 255);
  ev0.colRange(0, edge) = 0;
  statistics.ev0_dark_area = 0.5f;  // no tone matching
  for (const MergeType mode : {REAR_CAMERA, FRONT_CAMERA}) {
    const auto collapsed = [&](float clipped) {
      statistics.ev0_expo_area = clipped;
      const cv::Mat result = generic(picture, mode, ev0, ev0 / 2);
      EXPECT_GT(column_mean(result, edge / 2), -5) << mode << " " << clipped;
      return result;
    };
    const auto kept = [&](const cv::Mat& result) {
      return (column_mean(result, high) - column_mean(result, low)) /
             (column_mean(picture, high) - column_mean(picture, low));
    };
    const cv::Mat recovered = collapsed(0.1f);
    EXPECT_GT(kept(recovered), 0.95) << mode;
    EXPECT_LT(column_mean(recovered, high), 255.5) << mode;
    // With little clipped there is nothing to recover, and the line flattens the whole level.
    EXPECT_LT(kept(collapsed(0.01f)), 0.93) << mode;
  }
}

// The share of the reference that is clipped is larger in a larger frame of the same picture, and
// moves when a small thing covers some of it. The front camera's picture must follow it smoothly:
// a little more clipped must not take the whole lift out of its mid-tones at once.
TEST_F(BlendDriversTest, TheFrontCamerasLiftFollowsTheClippedShareSmoothly) {
  const int edge = 30, middle = 60;
  cv::Mat picture = ramp(130, 254);
  picture.colRange(0, edge) = -40;
  cv::Mat ev0 = ramp(255, 255);
  ev0.colRange(0, edge) = 0;
  statistics.ev0_dark_area = 0.5f;  // no tone matching
  const auto middle_level = [&](float clipped) {
    statistics.ev0_expo_area = clipped;
    return column_mean(generic(picture, FRONT_CAMERA, ev0, ev0 / 2), middle);
  };
  // Shares as a 2 MP frame and a 12 MP frame of one photograph gave them, and with a small thing
  // over some of the clipped part.
  for (const auto& [less, more] : {std::pair{0.016f, 0.0245f}, {0.0199f, 0.0213f}}) {
    const double lifted = middle_level(less), spared = middle_level(more);
    EXPECT_LE(spared, lifted + 0.5) << less << " " << more;
    EXPECT_GT(spared, lifted - 2) << less << " " << more;
  }
  // Where much is clipped, the mid-tones are still spared the lift.
  EXPECT_GT(middle_level(0.01f), middle_level(0.1f) + 10);
}

// One picture fused at 2048 x 1536 and at twice that size: grey, with small dark dots that
// undershoot black, which the levels of a 2048 x 1536 frame's range lines blur above it and the
// finer levels of a larger frame's pyramid resolve. The front camera's lines must leave it in the
// same tones at both sizes.
TEST_F(BlendDriversTest, TheFrontCamerasRangeLinesLeaveAPictureAlikeAtAnySize) {
  constexpr int kSpacing = 48, kDot = 8;  // pixels of the 2048 x 1536 picture
  const auto collapsed = [&](int scale) {
    const cv::Size size(2048 * scale, 1536 * scale);
    cv::Mat picture(size, CV_32F, cv::Scalar(130));
    for (int y = 0; y < size.height; y += kSpacing * scale) {
      for (int x = 0; x < size.width; x += kSpacing * scale) {
        picture(cv::Rect(x, y, kDot * scale, kDot * scale)) = -60;
      }
    }
    SharedImages pyr = oclBuildLaplacePyr_OnLayer0(
        std::make_shared<ClImage>(upload_as(picture, kHalf)), pyramid_depth(size));
    pyr.pop_back();
    oclMergeLaplacePyr_y_blend(pyr, FRONT_CAMERA, {}, {}, {}, {}, {}, statistics, record, true,
                               true, debug);
    cv::Mat shrunk;
    cv::resize(pyr[0]->to_mat(), shrunk, {64, 48}, 0, 0, cv::INTER_AREA);
    return shrunk;
  };
  statistics.ev0_expo_area = 0.01f;  // nothing clipped to spare
  const cv::Mat small = collapsed(1), large = collapsed(2);
  EXPECT_NEAR(cv::mean(large)[0], cv::mean(small)[0], 1);
  EXPECT_LT(cv::norm(large, small, cv::NORM_INF), 2);
}

// The same for the bokeh collapse, which fits every level. Small dark dots still undershoot on a
// larger frame's finest level, finer than any of the smaller frame's, and a line there would lift
// the whole picture once more. Large dark squares undershoot on coarse levels, and the detail of
// their edges must follow those levels' lines as far out at both sizes.
TEST_F(BlendDriversTest, TheBokehRangeLinesLeaveAPictureAlikeAtAnySize) {
  struct Dots {
    int spacing, size;  // pixels of the 2048 x 1536 picture
  };
  for (const Dots dots : {Dots{64, 4}, Dots{256, 64}}) {
    const auto collapsed = [&](int scale) {
      const cv::Size size(2048 * scale, 1536 * scale);
      cv::Mat picture(size, CV_32F, cv::Scalar(60));
      const int spacing = dots.spacing * scale, side = dots.size * scale;
      for (int y = 0; y < size.height; y += spacing) {
        for (int x = 0; x < size.width; x += spacing) picture(cv::Rect(x, y, side, side)) = -60;
      }
      SharedImages pyr = oclBuildLaplacePyr_OnLayer0(
          std::make_shared<ClImage>(upload_as(picture, kHalf)), pyramid_depth(size));
      pyr.pop_back();
      oclMergeLaplacePyr_y(pyr, {}, BOKEH_CAMERA, kFinePhase, scene_lock);
      cv::Mat shrunk;
      cv::resize(pyr[0]->to_mat(), shrunk, {256, 192}, 0, 0, cv::INTER_AREA);
      return shrunk;
    };
    const cv::Mat small = collapsed(1), large = collapsed(2);
    EXPECT_NEAR(cv::mean(large)[0], cv::mean(small)[0], 1) << dots.size;
    EXPECT_LT(cv::norm(large, small, cv::NORM_INF), 1) << dots.size;
  }
}

// A reference white over most of its frame, whose sky the darker frames hold well below white: the
// lift out of the undershoot carries none of the sky over white, and sparing it would leave the sky
// at the darker frames' grey while the shadows rose, so it is lifted as where nothing is clipped.
// Where less of the reference is white, the sky is a highlight in the picture, and where the lift
// would carry the sky's brightest part over white, that part would be clipped flat: both are still
// spared.
TEST_F(BlendDriversTest, AMostlyWhiteReferenceSparesOnlyWhatTheLiftCarriesOverWhite) {
  const int edge = 30, middle = 60, high = kSize.width - 1;
  cv::Mat ev0 = ramp(255, 255);
  ev0.colRange(0, edge) = 0;
  statistics.ev0_dark_area = 0.5f;  // no tone matching
  const struct {
    int brightest;  // the sky's, in the fused picture
    float white;    // the share of the reference that reads white
    bool spared;
  } cases[] = {{200, 0.6f, false}, {200, 0.3f, true}, {254, 0.6f, true}};
  for (const auto& c : cases) {
    cv::Mat picture = ramp(130, c.brightest);
    picture.colRange(0, edge) = -40;
    statistics.ev0_white_area = c.white;
    statistics.ev0_expo_area = 0.01f;
    const cv::Mat lifted = generic(picture, FRONT_CAMERA, ev0, ev0 / 2);
    statistics.ev0_expo_area = 0.1f;
    const cv::Mat recovered = generic(picture, FRONT_CAMERA, ev0, ev0 / 2);
    for (const int x : {middle, high}) {
      const double gap = column_mean(lifted, x) - column_mean(recovered, x);
      if (c.spared) {
        EXPECT_GT(gap, 5) << c.brightest << " " << c.white << " " << x;
      } else {
        EXPECT_NEAR(gap, 0, 0.5) << c.brightest << " " << c.white << " " << x;
      }
    }
    EXPECT_LT(column_mean(recovered, high), 255.5) << c.brightest << " " << c.white;
  }
}

// A dark pole against a sky, in a fused picture that leaves the range on both sides, so that the
// range lines flatten the coarse levels. They must flatten the picture, not its coarse tones alone:
// the sky beside the pole, some pixels out, must come out as bright as the sky far from it. Right
// beside the pole the finest levels' own sharpening draws a bright rim, which the same pole in a
// picture within the range, where no line acts, shows as well; the lines must not make it brighter
// for the step that they flattened, by keeping the finest detail's full step.
TEST_F(BlendDriversTest, TheRangeLinesDrawNoGlowBesideADarkEdge) {
  constexpr int kPole = 60, kWidth = 12, kRight = kPole + kWidth;
  const auto pole_in = [&](bool leaving_the_range) {
    cv::Mat picture = ramp(240, 240);
    picture.colRange(kPole, kRight) = 10;
    if (leaving_the_range) {
      picture.rowRange(80, kSize.height) = -60;  // shadows that undershoot black
      picture(cv::Rect(0, 0, 20, 20)) = 300;     // a light that overshoots white
    }
    return picture;
  };
  const auto sky = [&](const cv::Mat& result, int from, int to) {
    return cv::mean(result(cv::Rect(kRight + from, 30, to - from, 40)))[0];
  };
  // The brightest column within 6 pixels of the pole, as a share of the step to the far sky.
  const auto rim = [&](const cv::Mat& result) {
    double nearest = 0;
    for (int x = 0; x < 6; ++x) nearest = std::max(nearest, sky(result, x, x + 1));
    const double far = sky(result, 40, 60), pole = sky(result, -kWidth / 2, 1 - kWidth / 2);
    return (nearest - far) / (far - pole);
  };
  statistics.ev0_dark_area = 0.5f;  // no tone matching
  struct Driver {
    const char* name;
    std::function<cv::Mat(const cv::Mat&)> collapse;
  };
  const std::vector<Driver> drivers = {
      {"front", [&](const cv::Mat& p) { return generic(p, FRONT_CAMERA, p, p / 2); }},
      {"bokeh", [&](const cv::Mat& p) { return bokeh(p, BOKEH_CAMERA, -3); }},
      {"flash", [&](const cv::Mat& p) { return flash(p); }},
      {"selfie", [&](const cv::Mat& p) { return selfie(p); }}};
  for (const Driver& driver : drivers) {
    const cv::Mat result = driver.collapse(pole_in(true)), within = driver.collapse(pole_in(false));
    const char* name = driver.name;
    ASSERT_GT(std::abs(sky(result, 40, 60) - 240), 3) << name;  // the lines did change the picture
    EXPECT_LT(sky(result, 5, 20) - sky(result, 40, 60), 1) << name;
    ASSERT_NEAR(sky(within, 40, 60), 240, 1) << name;  // and left this one alone
    EXPECT_LT(rim(result), rim(within) + 0.003) << name;
  }
}

// The lines of the coarsest levels flatten the broad tones, and the finer detail does not follow
// them: a dark mass against a bright sky, a tree, is darkened less than the open sky, and so would
// be the sky beside it, whose own detail stands on that blur, in a haze some tens of pixels wide.
// There the sky is held to the lift of its own tone, and no darker; the mass keeps its own lift.
TEST_F(BlendDriversTest, TheCoarsestLinesLeaveNoHazeInTheSkyBesideADarkMass) {
  constexpr int kDeep = 9;  // levels, down to the broad tones of a picture of this size
  const cv::Size size(512, 384);
  const cv::Rect tree(96, 64, 128, 128);
  cv::Mat picture(size, CV_32F, cv::Scalar(240));
  picture(tree) = 40;
  picture.rowRange(300, size.height) = -60;    // shadows that undershoot black
  picture(cv::Rect(400, 300, 112, 84)) = 340;  // a light that overshoots white
  const SharedImages dark = exposure(picture / 2, 0, kDeep);
  struct Driver {
    const char* name;
    std::function<void(const SharedImages&)> collapse;
  };
  const std::vector<Driver> drivers = {
      {"bokeh",
       [&](const SharedImages& pyr) {
         oclMergeLaplacePyr_y(pyr, dark, BOKEH_CAMERA, -1, scene_lock, 0);
       }},
      {"selfie", [&](const SharedImages& pyr) {
         oclMergeLaplacePyr_y_blend_selfie(pyr, FRONT_CAMERA, dark, {}, 0, {});
       }}};
  for (const Driver& driver : drivers) {
    const SharedImages pyr = fused_pyramid(picture, kDeep);
    driver.collapse(pyr);
    const cv::Mat result = pyr[0]->to_mat();
    const auto sky = [&](int from, int to) {
      return cv::mean(result(cv::Rect(tree.br().x + from, tree.y, to - from, tree.height)))[0];
    };
    const double far = sky(150, 190);
    const char* name = driver.name;
    ASSERT_GT(std::abs(far - 240), 3) << name;  // the lines did change the sky
    for (const int x : {4, 12}) EXPECT_NEAR(sky(x, x + 8), far, 1.5) << name << " " << x;
    EXPECT_LT(cv::mean(result(tree))[0], far - 100) << name;
  }
}

TEST_F(BlendDriversTest, AGreyLightSourceIsRestoredWhereTheDarkFrameIsTrusted) {
  const auto scene = [](double light) {
    cv::Mat picture = ramp(40, 40);
    picture.colRange(75, 150) = light;
    return picture;
  };
  statistics.ev0_dark_area = 0.5f;  // no tone matching
  EXPECT_GT(column_mean(generic(scene(215), REAR_CAMERA, scene(255), scene(255)), 140), 245);
  EXPECT_NEAR(column_mean(generic(scene(215), REAR_CAMERA, scene(255), scene(255), 0), 140), 215,
              1);
}

// A sub-pixel shift can leave the fused lights a level darker or brighter than the darkest frame's.
TEST_F(BlendDriversTest, TheLightsAreRestoredAlikeWhetherALevelDarkerOrAsBright) {
  const auto scene = [](double sky, double light) {
    cv::Mat picture = ramp(sky, sky);
    picture.colRange(100, 150) = light;
    return picture;
  };
  statistics.ev0_dark_area = 0.5f;  // no tone matching
  const cv::Mat ev0 = scene(255, 255), evm = scene(200, 250);
  const auto sky = [&](double light) {
    return column_mean(generic(scene(230, light), REAR_CAMERA, ev0, evm), 40);
  };
  EXPECT_LT(sky(249), 222);
  EXPECT_NEAR(sky(250), sky(249), 1);
  EXPECT_NEAR(sky(254), 230, 1);  // lights that came out brighter are left alone
}

TEST_F(BlendDriversTest, FlatTonesAreMatchedToTheReference) {
  const cv::Mat ev0 = ramp(20, 240), flat = ramp(25, 215);
  const auto error = [&](const cv::Mat& picture) {
    return cv::norm(picture, ev0, cv::NORM_L1) / kSize.area();
  };
  EXPECT_LT(error(generic(flat, REAR_CAMERA, ev0, ev0 / 2)), error(flat) / 5);
  EXPECT_TRUE(debug.is_use_PWL_1st);
  EXPECT_LT(error(two_pass(flat, SELFIE_PHASE2, ev0)), error(flat) / 5);
  EXPECT_NEAR(debug.pwl_2nd_line2_first, 220.0 / 190, 0.03);

  statistics.ev0_max_area_ratio = 0;  // a plain gain instead
  EXPECT_NEAR(column_mean(generic(flat, REAR_CAMERA, ev0, ev0 / 2), 145), column_mean(ev0, 145), 2);
  EXPECT_FALSE(debug.is_use_PWL_1st);
}

// The plain gain matches the highlights to the reference's. Where the darkest frame holds them far
// below white, the reference's white there is only its clip: they are lifted no closer to white
// than the 10 levels where the finished luma rolls off their detail. A light source, near white
// even in the darkest frame, goes to the reference's level.
TEST_F(BlendDriversTest, TheGainLiftsRecoveredHighlightsShortOfWhiteAndLightSourcesToIt) {
  statistics.ev0_max_area_ratio = 0;  // a plain gain, not the curve
  const cv::Mat fused = ramp(20, 222);
  cv::Mat ev0 = ramp(25, 255);
  ev0.colRange(kSize.width - 8, kSize.width) = 255;
  // The darkest frame's brightest level, and the least and the most that the gain leaves there.
  for (const auto& [darkest, lowest, highest] :
       {std::tuple{130.0, 238.0, 250.0}, std::tuple{236.0, 252.0, 256.0}}) {
    const cv::Mat result = generic(fused, REAR_CAMERA, ev0, ramp(10, darkest));
    const double right = column_mean(result, kSize.width - 1);
    EXPECT_LE(right, highest) << darkest;
    EXPECT_GE(right, lowest) << darkest;
  }
}

// A pale cloth that the reference clips and the darkest frame holds, its fused folds bright enough
// that the gain bends below them, and a flat strip on it. A hand-held take shows the folds shifted
// by a fraction of a pixel. The brightest of them were read as a level rounded to a whole one: it
// moved by one between takes, the bend with it, and the strip by three quarters of a level. The
// bend that the V2 rear reads takes the strip alike in every take.
TEST_F(BlendDriversTest, AShiftOfAFractionOfAPixelLeavesTheHighlightsBendWhereItWas) {
  constexpr float kMostMoved = 0.2f;  // grey levels of the strip; a half float steps by 1/8 there
  const cv::Size size(256, 192);
  const cv::Rect cloth(160, 0, 96, 192), strip(160, 0, 96, 8);
  cv::Mat ev0(size, CV_8U), darkest(size, CV_8U);
  cv::Mat_<float> picture(size);
  for (int x = 0; x < size.width; ++x) {
    ev0.col(x) = 30 + 170 * x / (size.width - 1);
    darkest.col(x) = 15 + 85 * x / (size.width - 1);
  }
  ev0(cloth) = 255;
  darkest(cloth) = 135;
  ev0.convertTo(picture, CV_32F);
  std::vector<float> strip_levels;
  for (const double shift : {0.0, 0.2, 0.4, 0.6, 0.8}) {
    for (int y = cloth.y; y < cloth.br().y; ++y) {
      for (int x = cloth.x; x < cloth.br().x; ++x) {
        const double folds =
            std::sin(2 * CV_PI * (x + shift) / 20) * std::sin(2 * CV_PI * (y + shift) / 20);
        picture(y, x) = static_cast<float>(212 + 13.6 * folds);
      }
    }
    picture(strip) = 220;
    ClImage level = upload_as(picture, kHalf);
    calc_mul_minus_adjust(darkest, ev0, ev0, level, 0, 0.35f,
                          HighlightRollOff::kBelowBrightestMean);
    strip_levels.push_back(static_cast<float>(cv::mean(level.to_mat()(strip))[0]));
  }
  const auto [lowest, highest] = std::minmax_element(strip_levels.begin(), strip_levels.end());
  EXPECT_LT(*highest, 245);  // the gain bent: it would take the strip to 254
  EXPECT_LE(*highest - *lowest, kMostMoved);
}

// Where the reference clips much, the fusion holds the clipped sky far below its white, and a gain
// held to 15 % would leave a bright surface that the reference holds below white well darker than
// there. It is lifted to within a few levels of the reference's; the sky stays short of white and
// keeps its contrast. Where little is clipped the gain keeps its usual bound.
TEST_F(BlendDriversTest, ABrightSurfaceBesideAMuchClippedSkyKeepsTheReferencesLevel) {
  const int sky = kSize.width * 3 / 4, surface = sky - 8, right = kSize.width - 1;
  cv::Mat ev0 = ramp(20, 150), fused = ramp(15, 120), darkest = ev0 / 2;
  const cv::Range flat(sky - 16, sky), clipped_sky(sky, kSize.width);
  ev0.colRange(flat) = 220;
  fused.colRange(flat) = 170;
  darkest.colRange(flat) = 110;
  ev0.colRange(clipped_sky) = 255;
  ramp(160, 200).colRange(clipped_sky).copyTo(fused.colRange(clipped_sky));
  ramp(100, 130).colRange(clipped_sky).copyTo(darkest.colRange(clipped_sky));
  // The share of the reference clipped, and the least and the most that the surface comes to.
  for (const auto& [clipped, lowest, highest] :
       {std::tuple{0.25f, 205.0, 230.0}, std::tuple{0.03f, 190.0, 201.0}}) {
    statistics = statistics_of(clipped, 0);  // a plain gain, not the curve
    const cv::Mat result = generic(fused, REAR_CAMERA, ev0, darkest);
    EXPECT_GE(column_mean(result, surface), lowest) << clipped;
    EXPECT_LE(column_mean(result, surface), highest) << clipped;
    EXPECT_LT(column_mean(result, right), 248) << clipped;
    EXPECT_GT(column_mean(result, right) - column_mean(result, sky + 4),
              0.9 * (column_mean(fused, right) - column_mean(fused, sky + 4)))
        << clipped;
  }
}

// The second pass pulls highlights down. In a dark scene without a face it leaves the shadows as
// the first pass lifted them, as the first pass itself does, rather than sink them back to the
// reference's.
TEST_F(BlendDriversTest, TheSecondPassKeepsTheLiftedShadowsOfADarkScene) {
  const cv::Mat ev0 = ramp(2, 240), lifted = ramp(24, 240);
  statistics.ev0_dark_area = 0.3f;
  statistics.first_ev = -12;
  const cv::Mat result = two_pass(lifted, SELFIE_PHASE2, ev0);
  for (const int x : {4, 20}) EXPECT_NEAR(column_mean(result, x), column_mean(lifted, x), 3) << x;
}

// The second pass's tone match lifts a dark rock more than the sky beside it, and the blur of the
// two along the edge most. Made on a coarse level, where they share pixels, that lift would leave
// the sky within a few pixels of the rock paler than the sky further out: there the sky is lifted
// no more than its own tone.
TEST_F(BlendDriversTest, TheSecondPassesToneMatchLeavesNoPaleRimBesideADarkEdge) {
  constexpr int kRock = 60, kRight = kRock + 16;
  const auto scene = [&](double sky, double rock) {
    cv::Mat picture(kSize, CV_32F, cv::Scalar(sky));
    picture.colRange(kRock, kRight) = rock;
    return picture;
  };
  const cv::Mat result = two_pass(scene(180, 30), SELFIE_PHASE2, scene(215, 110));
  const auto sky = [&](int from, int to) {
    return cv::mean(result(cv::Rect(kRight + from, 20, to - from, 60)))[0];
  };
  const double far = sky(44, 64), rock = cv::mean(result.colRange(kRock + 6, kRock + 10))[0];
  ASSERT_GT(far - 180, 8);               // the sky was lifted
  ASSERT_GT(rock - 30, far - 180 + 10);  // and the rock more
  for (int x = 1; x < 12; ++x) EXPECT_LT(sky(x, x + 1) - far, 1.5) << x;
}

// Where the reference is the brightest frame, its shadows stand far above the fused ones, and the
// second pass's match lifts them towards it; a thin dark line on a bright ground, blurred into the
// ground on the level that the match is made on, would take the ground's lift and stand far above
// what the reference shows of it. It is held to near the reference's level, and the ground keeps
// its lift. With a darker reference the line takes the lift as before.
TEST_F(BlendDriversTest, ALineOnABrightGroundRisesNoFurtherThanTheBrightestFrameShowsIt) {
  constexpr int kShadow = 30, kLine = 100, kLineWidth = 3;
  const auto scene = [&](double shadow, double ground, double line) {
    cv::Mat picture(kSize, CV_32F, cv::Scalar(ground));
    picture.colRange(0, kShadow) = shadow;
    picture.colRange(kLine, kLine + kLineWidth) = line;
    return picture;
  };
  const cv::Mat fused = scene(20, 180, 8), ev0 = scene(70, 235, 15);
  const auto line_and_ground = [&](bool reference_is_brightest) {
    statistics.reference_is_brightest = reference_is_brightest;
    const cv::Mat result = two_pass(fused, SELFIE_PHASE2, ev0);
    const cv::Mat line = result(cv::Rect(kLine, 10, kLineWidth, 78));
    return std::pair(cv::mean(line)[0], cv::mean(result(cv::Rect(kLine + 20, 10, 20, 78)))[0]);
  };
  const auto [lifted_line, lifted_ground] = line_and_ground(false);
  const auto [held_line, ground] = line_and_ground(true);
  ASSERT_GT(lifted_line, 15 + 20);  // the match lifts the line far above the reference's level
  EXPECT_LT(held_line, 15 + 10);
  EXPECT_NEAR(ground, lifted_ground, 0.5);
}

// A reference that is the brightest frame lifts the shadows far, and the second pass's line above
// the mid-tones carries the rest up to white in the room left: a bright surface in light and shade,
// a sail, that the reference holds just short of white would keep less than half the contrast that
// the darker frames show of it. It keeps most of it; the shadows keep their lift, and a darker
// reference's surface is left as it was.
TEST_F(BlendDriversTest, AShadedSurfaceThatTheBrightestFrameNearlyClipsKeepsItsShading) {
  constexpr int kShadow = 24, kWhite = 118, kPeriod = 32;
  const auto scene = [&](double shadow, double surface, double shading, double white) {
    cv::Mat picture(kSize, CV_32F, cv::Scalar(shadow));
    for (int x = kShadow; x < kWhite; ++x) {
      picture.col(x) = surface + shading * std::sin(2 * CV_PI * (x - kShadow) / kPeriod);
    }
    picture.colRange(kWhite, kSize.width) = white;
    return picture;
  };
  const cv::Mat fused = scene(90, 130, 15, 242), ev0 = scene(165, 215, 24, 255);
  const auto contrast = [&](const cv::Mat& picture) {
    double sum = 0;
    for (int lit = kShadow + kPeriod / 4 + kPeriod; lit + kPeriod / 2 < kWhite - 8;
         lit += kPeriod) {
      sum += column_mean(picture, lit) - column_mean(picture, lit + kPeriod / 2);
    }
    return sum;
  };
  const auto shading_and_shadow = [&](bool reference_is_brightest) {
    statistics.reference_is_brightest = reference_is_brightest;
    const cv::Mat result = two_pass(fused, SELFIE_PHASE2, ev0);
    return std::pair(contrast(result) / contrast(fused), cv::mean(result.colRange(4, 16))[0]);
  };
  const auto [darker_shading, darker_shadow] = shading_and_shadow(false);
  const auto [shading, shadow] = shading_and_shadow(true);
  ASSERT_LT(darker_shading, 0.65);  // the line above the mid-tones flattens the surface
  EXPECT_GT(shading, 0.75);
  EXPECT_NEAR(shadow, darker_shadow, 0.5);
}

// A beach and a sky with clouds, which the reference shows only as white, between the mid-tones
// and white: the second pass's match lifts the shadows to the reference's, and the clouds keep
// about the level and the contrast that the darker frames gave them rather than the line's lift
// towards white. Where the reference holds the same scene below white, the clouds take the lift.
TEST_F(BlendDriversTest, TheSecondPassLeavesCloudsThatTheReferenceClipsTheirLevel) {
  const int beach = kSize.width / 3, sky = kSize.width / 2;
  const int low = sky + 8, high = kSize.width - 8;  // the clouds' darkest and brightest columns
  const cv::Mat shadows_ev0 = ramp(70, 150);
  cv::Mat fused = shadows_ev0 - 60;
  fused.colRange(beach, sky) = 180;
  ramp(175, 235).colRange(sky, kSize.width).copyTo(fused.colRange(sky, kSize.width));
  const auto lift = [&](const cv::Mat& result, int from, int to) {
    return cv::mean(result.colRange(from, to))[0] - cv::mean(fused.colRange(from, to))[0];
  };
  const auto contrast = [&](const cv::Mat& picture) {
    return column_mean(picture, high) - column_mean(picture, low);
  };
  for (const bool clipped : {true, false}) {
    cv::Mat ev0 = shadows_ev0.clone();
    ev0.colRange(beach, kSize.width) = 255;
    if (!clipped) {
      cv::Mat(fused.colRange(beach, kSize.width) + 10).copyTo(ev0.colRange(beach, kSize.width));
    }
    const cv::Mat result = two_pass(fused, SELFIE_PHASE2, ev0);
    EXPECT_GT(lift(result, 0, beach), 20) << clipped;
    const double clouds = lift(result, low, high);
    if (clipped) {
      EXPECT_LT(clouds, 4);
      EXPECT_GT(contrast(result), 0.9 * contrast(fused));
    } else {
      EXPECT_GT(clouds, 5);
    }
  }
}

// Where the darkest frame is brightest the reference is clipped, and its white is no tone to match:
// the highlights that the darker frames gave the fused luma keep their level and their contrast.
TEST_F(BlendDriversTest, AClippedReferenceDoesNotLiftTheRecoveredHighlightsTowardsWhite) {
  const cv::Mat recovered = ramp(20, 240);
  cv::Mat ev0 = recovered.clone();
  ev0.colRange(kSize.width * 3 / 4, kSize.width) = 255;
  for (const MergeType mode : {REAR_CAMERA, SELFIE_PHASE2}) {
    const cv::Mat result = two_pass(recovered, mode, ev0);
    const int right = kSize.width - 4, left = right - 24;
    EXPECT_NEAR(column_mean(result, right), column_mean(recovered, right), 3) << mode;
    EXPECT_GT(column_mean(result, right) - column_mean(result, left),
              0.9 * (column_mean(recovered, right) - column_mean(recovered, left)))
        << mode;
  }
}

// Where the reference holds the whole scene below white, highlights that the fusion carried above
// the reference's are drawn back to its level, by the plain gain and by the curve alike, so that a
// bright surface of strong colour does not pass white in its strongest channel. The highlights keep
// their order.
TEST_F(BlendDriversTest, HighlightsCarriedAboveAnUnclippedReferenceAreDrawnBack) {
  const cv::Mat ev0 = ramp(20, 205), fused = ramp(20, 230);
  const int right = kSize.width - 1;
  for (const float largest_blob : {0.0f, 0.1f}) {
    statistics = statistics_of(0, largest_blob);
    const cv::Mat result = generic(fused, REAR_CAMERA, ev0, ev0 / 2);
    EXPECT_NEAR(column_mean(result, right), column_mean(ev0, right), 6) << largest_blob;
    EXPECT_GT(column_mean(result, right), column_mean(result, right - 10) + 5) << largest_blob;
  }
}

TEST_F(BlendDriversTest, EmptyRegionsLeaveAFinitePicture) {
  const cv::Mat black = ramp(0, 0);
  EXPECT_TRUE(matches(generic(black, REAR_CAMERA, black, black), black, 1));
  for (const int first_ev : {-12, 0}) {
    statistics.first_ev = first_ev;
    EXPECT_TRUE(matches(two_pass(black, SELFIE_PHASE2, black), black, 1));
  }
}

TEST_F(BlendDriversTest, TheLockRepeatsTheRecordedRangeLinesIfThereAreAny) {
  const cv::Mat within = ramp(20, 230), beyond = ramp(20, 300);
  const cv::Mat fitted = bokeh(beyond, BOKEH_CAMERA, -1);
  ASSERT_EQ(std::ssize(scene_lock.lock_scales1), kLevels - 1);

  scene_lock.is_lock_face = true;
  EXPECT_LT(column_mean(bokeh(within, BOKEH_CAMERA, -1), 149), 215);
  EXPECT_TRUE(matches(bokeh(beyond, BOKEH_CAMERA, -2), fitted));
  EXPECT_TRUE(scene_lock.lock_scales2.empty());
}

TEST_F(BlendDriversTest, AFaceMadeMuchBrighterIsCalmed) {
  const auto collapse = [](const cv::Mat& face) {
    const SharedImages pyr = fused_pyramid(ramp(170, 170));
    oclMergeLaplacePyr_y(pyr, REAR_CAMERA, exposure(ramp(120, 120)), face);
    return pyr[0]->to_mat();
  };
  EXPECT_TRUE(matches(collapse(cv::Mat::ones(4, 4, CV_8UC1)), ramp(120, 120), 0.5));
  EXPECT_TRUE(matches(collapse({}), ramp(170, 170), 0.5));
}

// A face just over the least size that the rear search finds may be found in one take of a scene
// and missed in the next, or be a fold of cloth: it moves the picture's tones little. A face of
// twice that size and more draws them fully. The faces lie on the same skin, which the fusion left
// much darker than the reference, so that a face draws the whole picture up.
TEST_F(BlendDriversTest, AFaceNearTheLeastSizeFoundMovesTheTonesLittle) {
  cv::Mat ev0 = ramp(20, 240), flat = ramp(25, 215);
  const cv::Rect skin({55, 29}, cv::Size(40, 40));
  ev0(skin) = 180;
  flat(skin) = 110;
  const cv::Point centre(75, 49);
  const int least = kSize.width / kLeastFaceDivisor;
  const auto face_of_side = [&](int side) {
    cv::Mat face = cv::Mat::zeros(kSize, CV_8UC1);
    face(cv::Rect(centre - cv::Point(side / 2, side / 2), cv::Size(side, side))) = 1;
    return face;
  };
  const std::vector<std::function<cv::Mat(const cv::Mat&)>> drivers = {
      [&](const cv::Mat& face) { return generic(flat, REAR_CAMERA, ev0, ev0 / 2, 255, face); },
      [&](const cv::Mat& face) { return two_pass(flat, SELFIE_PHASE2, ev0, face); }};
  for (size_t i = 0; i < drivers.size(); ++i) {
    record.face_area = 0.01f;  // the second pass follows the face that the capture measured
    const auto shadows = [&](const cv::Mat& face) { return column_mean(drivers[i](face), 10); };
    const double without = shadows({});
    const double small = shadows(face_of_side(least + 1)) - without;
    const double large = shadows(face_of_side(4 * least)) - without;
    EXPECT_GT(large, 4) << i;
    EXPECT_LT(std::abs(small), large / 5) << i;
    EXPECT_NEAR(shadows(face_of_side(2 * least)) - without, large, 1) << i;
  }
}

TEST_F(BlendDriversTest, TheFlashCollapseBoostsFineDetailAndFitsOnlyLevelsFromThreeUp) {
  const cv::Mat picture = noise(kSize, CV_32F, 1, 90, 110);
  cv::Scalar mean, deviation, original_mean, original_deviation;
  cv::meanStdDev(picture, original_mean, original_deviation);
  cv::meanStdDev(flash(picture), mean, deviation);
  EXPECT_NEAR(mean[0], original_mean[0], 0.2);
  EXPECT_NEAR(deviation[0] / original_deviation[0], 1.1, 0.02);

  const cv::Mat within = ramp(20, 230), wide = ramp(-25, 290);
  EXPECT_TRUE(matches(flash(within), within, 1.5));
  EXPECT_TRUE(matches(flash(wide, 4), wide, 1.5));
  for (const int levels : {5, kLevels}) {
    const cv::Mat fitted = flash(wide, levels);
    EXPECT_GT(column_mean(fitted, 0), 0) << levels;
    EXPECT_LT(column_mean(fitted, kSize.width - 1), 280) << levels;
  }
}

}  // namespace
}  // namespace qohdr::test::ramps

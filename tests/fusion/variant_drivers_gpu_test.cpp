/*
 * Runs three collapse drivers for luma on small made-up pictures and checks what becomes of tones,
 * lights, halos and shadows. A test picks the fused picture, the reference and, through evm, the
 * dark frame; a wrapper builds the pyramids, lets the driver rework the fused one in place and
 * returns its first level. The record, statistics and debug info last from one call to the next
 * within a test, so the order of calls is often part of what is checked.
 */
#include "fusion/collapse/blend_driver.h"
#include "fusion/collapse/flash_phase2_driver.h"
#include "fusion/collapse/q8_driver.h"
#include "fusion/flash/second_phase.h"
#include "tests/fusion/fused_ramps.h"
#include "tests/support/settings.h"

namespace qohdr::test::ramps {
namespace {

// The mean absolute difference of a pixel. It divides by kSize, so both pictures must have that
// size and one channel.
double mean_error(const cv::Mat& picture, const cv::Mat& expected) {
  return cv::norm(picture, expected, cv::NORM_L1) / kSize.area();
}

// A room on the left and a light on the right, with a dark halo along the light's edge if asked.
cv::Mat lit_room(double room, double light, double halo = 0) {
  // The halo spans columns 80 to 103, inside the light's 72 to 149, which leaves eight columns of
  // full light between it and the room.
  cv::Mat picture = ramp(room, room);
  picture.colRange(72, 150) = light;
  picture.colRange(80, 104) -= halo;
  return picture;
}

// Column 140 lies in the clear light and column 92 in the halo, so lit_room(170, 195, 10) gives
// 195 - 185 = 10.
double halo_depth(const cv::Mat& picture) {
  return column_mean(picture, 140) - column_mean(picture, 92);
}

class VariantDrivers : public GpuTest {
 public:
  using Driver = cv::Mat (VariantDrivers::*)(const cv::Mat&, MergeType, const cv::Mat&);

  SharedImages darkest(const cv::Mat& ev0, int offset = 1) const {
    return exposure(evm.empty() ? cv::Mat(ev0 / 2) : evm, offset);
  }

  // The weight is 1 only over the light's columns of lit_room and 0 over the room. All four
  // entries share one image.
  static SharedImages full_weights() {
    return SharedImages(4, std::make_shared<ClImage>(upload_as(lit_room(0, 1), kHalf)));
  }

  cv::Mat flash(const cv::Mat& fused, MergeType mode, const cv::Mat& ev0) {
    const SharedImages pyr = fused_pyramid(fused);
    SharedImages same = exposure(ev0, 0);
    same.resize(4);
    oclMergeLaplacePyr_y_sec_flash(pyr, mode, darkest(ev0, 0), same, same, face, record, statistics,
                                   debug);
    return pyr[0]->to_mat();
  }

  cv::Mat q8(const cv::Mat& fused, MergeType mode, const cv::Mat& ev0) {
    const SharedImages pyr = fused_pyramid(fused), dark = darkest(ev0), same = exposure(ev0);
    oclMergeLaplacePyr_y_blend_Q8(pyr, mode, dark, dark, same, same, face, record, {}, statistics,
                                  full_weights(), debug);
    return pyr[0]->to_mat();
  }

  cv::Mat portrait(const cv::Mat& fused, MergeType mode, const cv::Mat& ev0) {
    const SharedImages pyr = fused_pyramid(fused), same = exposure(ev0);
    oclMergeLaplacePyr_y_blend(pyr, mode, darkest(ev0), same, same, exposure(ramp(255, 255)), face,
                               statistics, record, full_weights(), highlight_on, debug);
    return pyr[0]->to_mat();
  }

  // In the middle of the picture.
  void add_face() {
    face = cv::Mat::zeros(5, 5, CV_8UC1);
    face.col(2) = 1;
    record.face_area = 0.2f;
  }

  static constexpr Driver kTwoPass[] = {&VariantDrivers::flash, &VariantDrivers::q8};

  cv::Mat face;
  cv::Mat evm;  // half the reference if empty
  bool highlight_on = false;
  Face_relate_para record;
  ExposureStatistics statistics = statistics_of(0.1f, 0);
  exif_needed_info debug;
};

TEST_F(VariantDrivers, BringFlatTonesToTheReferenceAndSurviveEmptyRegions) {
  const cv::Mat ev0 = ramp(20, 240), flat = ramp(36, 230), black = ramp(0, 0);
  add_face();
  for (const Driver driver : {kTwoPass[0], kTwoPass[1], &VariantDrivers::portrait}) {
    for (const MergeType mode : {REAR_CAMERA, SELFIE_PHASE2}) {
      EXPECT_TRUE(matches((this->*driver)(ev0, mode, ev0), ev0, 1.5)) << mode;
      EXPECT_TRUE(matches((this->*driver)(black, mode, black), black, 1)) << mode;
    }
    // The flat ramp is 16 too bright at its dark end and 10 too dark at its bright end; the rear
    // pass must take away more than three quarters of that error.
    EXPECT_LT(mean_error((this->*driver)(flat, REAR_CAMERA, ev0), ev0), mean_error(flat, ev0) / 4);
    EXPECT_TRUE(debug.is_use_PWL_1st);
    EXPECT_THROW((this->*driver)(ev0, BOKEH_CAMERA, ev0), cv::Exception);
  }
}

TEST_F(VariantDrivers, EachPassRecordsItsRangeLinesAndALockWithoutAnyMeasuresThem) {
  const cv::Mat wide = ramp(-60, 340), ev0 = ramp(0, 255);
  for (const Driver driver : kTwoPass) {
    record = Face_relate_para();
    const cv::Mat first = (this->*driver)(wide, REAR_CAMERA, ev0);
    (this->*driver)(wide, SELFIE_PHASE2, ev0);
    ASSERT_EQ(record.lock_scales1.size(), 3u);
    ASSERT_EQ(record.lock_scales2.size(), 1u);
    EXPECT_EQ(record.lock_scales1[0].scale2, 0.1f);
    EXPECT_EQ(record.lock_scales2[0].scale2, 0.05f);

    // The unlocked pass fills the record first, so that under the lock only lock_scales1 is
    // missing. The locked pass then has to measure its lines anew, without storing them.
    record = Face_relate_para();
    (this->*driver)(wide, REAR_CAMERA, ev0);
    record.is_lock_face = true;
    record.lock_scales1.clear();
    EXPECT_TRUE(matches((this->*driver)(wide, REAR_CAMERA, ev0), first));
    EXPECT_TRUE(record.lock_scales1.empty());
    record.lock_scales1.assign(3, {0, 0});
    EXPECT_GT(mean_error((this->*driver)(wide, REAR_CAMERA, ev0), first), 2);
  }
}

// The third call depends on the second. At a dark area of 0.05 the shadows return to the reference
// and at 0.2 they keep the fused lift; under the lock, a fall back to 0.05 no longer changes that.
TEST_F(VariantDrivers, ADarkSceneKeepsItsFusedShadowsWhileTheLockSaysSo) {
  const cv::Mat ev0 = ramp(4, 240), lifted = ramp(16, 240);
  for (const Driver driver : kTwoPass) {
    const auto shadows = [&](float dark_area, bool locked) {
      statistics.ev0_dark_area = dark_area;
      record.is_lock_face = locked;
      return column_mean((this->*driver)(lifted, REAR_CAMERA, ev0), 10);
    };
    EXPECT_NEAR(shadows(0.05f, false), column_mean(ev0, 10), 2);
    EXPECT_NEAR(shadows(0.2f, false), column_mean(lifted, 10), 1);
    EXPECT_NEAR(shadows(0.05f, true), column_mean(lifted, 10), 1);
  }
}

// The reference's light is 255 in all three cases, so the targets differ only through the dark
// frame and the fused level: a fused 250 aims at 230 over a dark 230, but at 245 over a dark 237.
TEST_F(VariantDrivers, HighlightsAimLowerInASceneThatClipsLittle) {
  record.evm_expo_diff = 0;
  statistics.ev0_expo_area = 0.05f;
  const struct {
    int dark_frame, fused;
    float target;
  } cases[] = {{230, 250, 230}, {237, 250, 245}, {100, 240, 220}};
  for (const auto& c : cases) {
    const auto with_light = [](double level) {
      cv::Mat picture = ramp(20, 90);
      picture(cv::Rect(96, 32, 48, 48)) = level;
      return picture;
    };
    evm = with_light(c.dark_frame);
    q8(with_light(c.fused), SELFIE_PHASE2, with_light(255));
    EXPECT_NEAR(record.lock_bright_target, c.target, 1);
  }
}

TEST_F(VariantDrivers, ASettledFaceOrAnEvenlyLitPortraitRulesOutTheCurve) {
  const cv::Mat ev0 = ramp(20, 240), bright = ramp(60, 240);
  add_face();
  flash(ev0, SELFIE_PHASE2, ev0);
  EXPECT_TRUE(debug.is_use_PWL_2nd);
  record.is_fusion_phase2 = true;
  flash(ev0, SELFIE_PHASE2, ev0);
  EXPECT_FALSE(debug.is_use_PWL_2nd);

  // The rear pass stores its choice in lock_use_pwl_alt: raising the dark end of the ramp from 20
  // to 60 is enough to turn it off.
  q8(ev0, REAR_CAMERA, ev0);
  EXPECT_TRUE(record.lock_use_pwl_alt);
  q8(bright, REAR_CAMERA, bright);
  EXPECT_FALSE(record.lock_use_pwl_alt);
}

TEST_F(VariantDrivers, ThePortraitFormRestoresLightsAndMatchesTonesOnlyWhenAsked) {
  const cv::Mat grey_light = lit_room(40, 215);
  evm = lit_room(40, 255);
  EXPECT_GT(column_mean(portrait(grey_light, REAR_CAMERA, evm), 140), 230);
  // With highlight_on unset the fused light rises from 215 past 230, towards the 255 of the other
  // frames; once it is set, the light stays at 215.
  highlight_on = true;
  EXPECT_NEAR(column_mean(portrait(grey_light, REAR_CAMERA, evm), 140), 215, 1);

  // Releasing evm makes the dark frame half the reference again. The flat ramp passes through
  // unchanged until the record locks a face with a level; then its bright end goes to the
  // reference.
  evm.release();
  const cv::Mat ev0 = ramp(20, 240), flat = ramp(25, 215);
  EXPECT_TRUE(matches(portrait(flat, REAR_CAMERA, ev0), flat, 1.5));
  record.is_lock_face = true;
  record.face_map.ev0 = 120;
  EXPECT_NEAR(column_mean(portrait(flat, REAR_CAMERA, ev0), 145), column_mean(ev0, 145), 2);
}

TEST_F(VariantDrivers, ThePortraitFormFitsAFrontCameraAsTuned) {
  const cv::Mat wide = ramp(20, 320);
  EXPECT_LT(column_mean(portrait(wide, FRONT_CAMERA, wide), 149), 295);
  // The tuning holds until the end of the scope, so the default has to be checked first. A
  // max_scale1 of 0 leaves the wide ramp as it was.
  const ScopedTuning tuning("algo_params: {merge: {selfie: {collapse: {max_scale1: 0}}}}");
  EXPECT_TRUE(matches(portrait(wide, FRONT_CAMERA, wide), wide, 1.5));
}

TEST_F(VariantDrivers, HalosAreRemovedOnlyAroundAPerson) {
  const cv::Mat fused = lit_room(170, 195, 10);
  evm = lit_room(160, 180);
  EXPECT_GT(halo_depth(portrait(fused, FRONT_CAMERA, fused)), 9);
  EXPECT_GT(halo_depth(q8(fused, REAR_CAMERA, fused)), 9);

  record.ev0_face_mean = 120;
  EXPECT_LT(halo_depth(q8(fused, REAR_CAMERA, fused)), 5);
  // Zeroing the face mean leaves face_area alone to show a person: either is enough for the halo
  // to go.
  record.ev0_face_mean = 0;
  record.face_area = 0.2f;
  EXPECT_LT(halo_depth(q8(fused, REAR_CAMERA, fused)), 5);
  face = cv::Mat::zeros(5, 5, CV_8UC1);
  face.col(0) = 1;
  EXPECT_LT(halo_depth(portrait(fused, FRONT_CAMERA, fused)), 5);
}

TEST_F(VariantDrivers, TheFlashSecondPhaseTakesMidTonesFromTheReferenceAndKeepsTheHighlights) {
  // The noise goes into the reference's room and the fused picture's light, so texture found in
  // the result tells which picture it came from.
  const cv::Mat texture = noise(kSize, CV_32F, 1, -8, 8);
  cv::Mat ev0 = lit_room(110, 255), fused = lit_room(110, 225);
  ev0.colRange(0, 72) += texture.colRange(0, 72);
  fused.colRange(72, 150) += texture.colRange(72, 150);
  const auto texture_in = [&](const cv::Mat& picture, cv::Range columns) {
    const cv::Mat own = texture.colRange(columns), found = picture.colRange(columns);
    // The share of the texture that the picture holds, by projection: 1 for all of it, 0 for none.
    // Subtracting the mean keeps the picture's level out of the product.
    return own.dot(found - cv::mean(found)) / own.dot(own);
  };
  const SharedImages pyr_ev0 = exposure(ev0, 0);
  const cv::Mat result = flash_fusion_phase2(upload_as(fused, kHalf), darkest(fused, 0), pyr_ev0,
                                             pyr_ev0, {}, record, statistics, debug)
                             ->to_mat();
  EXPECT_NEAR(texture_in(result, {0, 56}), 0.55, 0.15);
  EXPECT_NEAR(texture_in(result, {90, 150}), 1.1, 0.15);
  EXPECT_NEAR(column_mean(result, 20), 110, 6);
  EXPECT_TRUE(record.lock_scales2.empty());

  add_face();
  flash_fusion_phase2(upload_as(fused, kHalf), darkest(fused, 0), pyr_ev0, pyr_ev0, face, record,
                      statistics, debug);
  EXPECT_FALSE(record.lock_scales2.empty());
}

}  // namespace
}  // namespace qohdr::test::ramps

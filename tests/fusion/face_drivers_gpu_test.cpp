// The drivers of the selfie and low-light captures.
#include "fusion/collapse/low_light_driver.h"
#include "fusion/collapse/selfie_phase2_driver.h"
#include "fusion/collapse/tone_match.h"
#include "image/chroma_peak.h"
#include "tests/fusion/fused_ramps.h"

namespace qohdr::test::ramps {
namespace {

class FaceDrivers : public GpuTest {
 protected:
  static constexpr int kFaceColumn = 105;

  FaceDrivers() { face.col(3) = 1; }

  cv::Mat low_light(const cv::Mat& fused, const cv::Mat& ev0, const cv::Mat& evp) const {
    const SharedImages pyr = fused_pyramid(fused);
    oclMergeLaplacePyr_y_ll(pyr, exposure(ev0 / 2), exposure(ev0), exposure(evp), face);
    return pyr[0]->to_mat();
  }

  cv::Mat selfie(const cv::Mat& fused, const cv::Mat& ev0, MergeType mode,
                 const HeldColourFrames& colours = {}) const {
    const SharedImages pyr = fused_pyramid(fused);
    oclMergeLaplacePyr_y_selfie_phase2(pyr, mode, exposure(ev0, 0), exposure(ev0 / 2, 0), {face, 5},
                                       tuning_config(), colours);
    return pyr[0]->to_mat();
  }

  cv::Mat face = cv::Mat::zeros(5, 5, CV_8UC1);
};

TEST_F(FaceDrivers, AFaceGetsTheReferencesLevelOnlyWhereThatSuitsIt) {
  const struct {
    const char* name;
    bool is_selfie;
    MergeType mode;
    double fused_top, ev0_top;
    bool follows;
  } cases[] = {
      {"low light lifts", false, {}, 110, 130, true},
      {"low light lowers a bright face", false, {}, 220, 190, true},
      {"low light leaves a dim face", false, {}, 150, 130, false},
      {"selfie lifts", true, SELFIE_PHASE2, 160, 190, true},
      {"selfie, too far", true, SELFIE_PHASE2, 100, 255, false},
      {"rear mode", true, REAR_CAMERA, 160, 190, false},
      {"front mode", true, FRONT_CAMERA, 160, 190, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const cv::Mat fused = ramp(20, c.fused_top), ev0 = ramp(20, c.ev0_top);
    const cv::Mat result = c.is_selfie ? selfie(fused, ev0, c.mode) : low_light(fused, ev0, ev0);
    EXPECT_NEAR(column_mean(result, kFaceColumn), column_mean(c.follows ? ev0 : fused, kFaceColumn),
                3);
  }
}

// A thing passing through the face box moves the face's mean by a level or two. Whatever the face
// stands below the reference, a step that small moves the lifted face by about as much, not by the
// whole lift that a switch at one distance would give or take.
TEST_F(FaceDrivers, TheSelfieFaceLiftChangesLittleWithASmallChangeOfTheFace) {
  constexpr double kFusedTop = 140;
  constexpr double kStep = 2;  // of the reference's top, about 1.4 levels at the face
  const cv::Mat fused = ramp(20, kFusedTop);
  double previous = -1;
  for (double ev0_top = 190; ev0_top <= 260; ev0_top += kStep) {
    SCOPED_TRACE(ev0_top);
    const double lifted = column_mean(selfie(fused, ramp(20, ev0_top), SELFIE_PHASE2), kFaceColumn);
    if (previous >= 0) {
      EXPECT_NEAR(lifted, previous, 4);
    }
    previous = lifted;
  }
}

// The reference clips the face's upper half, which the fusion holds at 200, and shows its lower
// half well. Read over all that the fusion shows well, the fused face would stand above the
// reference's, which is read on the lower half alone, and the line would lower the face.
TEST_F(FaceDrivers, TheSelfieReadsAFaceThatTheReferenceClipsInPartWhereTheReferenceShowsIt) {
  cv::Mat fused = ramp(20, 160), ev0 = ramp(20, 190);
  const cv::Rect upper_face(90, 0, 30, kSize.height / 2);
  fused(upper_face) = 200;
  ev0(upper_face) = 250;
  const cv::Mat result = selfie(fused, ev0, SELFIE_PHASE2);
  const cv::Range lower_half(kSize.height / 2 + 8, kSize.height);
  EXPECT_NEAR(column_mean(result.rowRange(lower_half), kFaceColumn),
              column_mean(ev0.rowRange(lower_half), kFaceColumn), 4);
}

// The face, lifted from 125 to the reference's 150, is a red that the reference clips at a luma of
// 140 and the middle frame holds at 1.74 times its luma: lifted whole, the red would pass white
// again. The face line keeps it below 240 and still lifts it; it lifts a red that the middle frame
// clips too, and a grey, to the reference's level.
TEST_F(FaceDrivers, TheSelfieFaceLineKeepsARedThatOnlyTheMiddleFrameHeldBelowWhite) {
  constexpr int kMiddleLuma = 70;
  const struct {
    const char* name;
    int reference_v, middle_v;
    bool held;
  } cases[] = {
      {"held red", 210, 165, true},
      {"red the middle frame clips", 210, 255, false},
      {"grey", 128, 128, false},
  };
  const cv::Rect face_columns(90, 0, 30, kSize.height);
  cv::Mat fused = ramp(20, 160), ev0 = ramp(20, 190);
  fused(face_columns) = 125;
  ev0(face_columns) = 150;
  const cv::Size thumbnail(kSize.width / 2, kSize.height / 2);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const HeldColourFrames colours{
        {cv::Mat(thumbnail, CV_8UC1, cv::Scalar(140)),
         cv::Mat(thumbnail / 2, CV_8UC2, cv::Scalar(128, c.reference_v))},
        {cv::Mat(thumbnail, CV_8UC1, cv::Scalar(kMiddleLuma)),
         cv::Mat(thumbnail / 2, CV_8UC2, cv::Scalar(128, c.middle_v))}};
    const double lifted = column_mean(selfie(fused, ev0, SELFIE_PHASE2, colours), kFaceColumn);
    if (c.held) {
      const float peak_over_luma = 1 + chroma_peak(0, c.middle_v - 128) / kMiddleLuma;
      EXPECT_LE(lifted * peak_over_luma, 243);
      EXPECT_GT(lifted, 130);
    } else {
      EXPECT_NEAR(lifted, 150, 3);
    }
  }
}

// A flat brightest frame has no darkest pixels, which puts the dark anchor at black.
TEST_F(FaceDrivers, LoweringAFaceWithoutADarkAnchorKeepsTheShadows) {
  const cv::Mat fused = ramp(20, 250), ev0 = fused * 0.75;
  const cv::Mat result = low_light(fused, ev0, ramp(255, 255));
  for (const int x : {10, kFaceColumn}) EXPECT_NEAR(column_mean(result, x), column_mean(ev0, x), 3);
}

// The drivers' face anchor aims a face that the reference clips over much of it down towards the
// nearest darker frame, the darkest or, where the reference is the brightest, the brightest slot.
// The face's upper rows are clipped, its lower ones at 200; a face clipped throughout is measured
// over all its pixels, in the fused level as well.
TEST_F(FaceDrivers, TheFaceAnchorAimsAFaceThatTheReferenceClipsTowardsTheNearestDarkerFrame) {
  const struct {
    int clipped_rows;  // of the face's 20
    int darkest, brightest;
    float aimed;
  } cases[] = {{16, 120, 255, 160}, {16, 60, 120, 160}, {0, 120, 255, 200}, {20, 120, 255, 187.5f}};
  const cv::Rect box(50, 20, 20, 20);
  for (const auto& c : cases) {
    SCOPED_TRACE(&c - cases);
    cv::Mat ev0(60, 120, CV_8UC1, cv::Scalar(250)), mask(ev0.size(), CV_8UC1, cv::Scalar(0));
    ev0(box) = 200;
    ev0(box).rowRange(0, c.clipped_rows) = 255;
    mask(box) = 1;
    const cv::Mat fused(ev0.size(), CV_32F, cv::Scalar(100));
    const ToneImages images(
        upload_as(fused, kHalf),
        upload_as(cv::Mat(ev0.size(), CV_8UC1, cv::Scalar(c.darkest)), CV_8U),
        upload_as(ev0, CV_8U),
        upload_as(cv::Mat(ev0.size(), CV_8UC1, cv::Scalar(c.brightest)), CV_8U));
    Face_relate_para record;
    const ToneImages::FaceAnchor anchor = images.face_anchor(mask, record);
    EXPECT_NEAR(anchor.means.ev0, c.aimed, 0.5);
    EXPECT_NEAR(anchor.means.fused, 100, 0.5);
    EXPECT_FALSE(anchor.backlit);
  }
}

}  // namespace
}  // namespace qohdr::test::ramps

/*
 * Checks, on small synthetic bursts, what the merge measures of a scene and what it derives from
 * it: the clipped area, the extra frame's gain, the weight curves and the choice of a second
 * phase. Each test edits the frames, exposures or camera of the fixture's burst, then calls a
 * helper that uploads the burst anew, so an edit counts only if it comes before that call. The
 * measured exposure has to exist before the clipping analysis, which adds to the same scene.
 */
#include "fusion/three_frame/scene.h"

#include "tests/fusion/aligned_burst.h"
#include "tests/support/gpu_fixture.h"
#include "tests/support/settings.h"

namespace qohdr::three_frame {
namespace {

class ThreeFrameScene : public test::GpuTest {
 protected:
  // Clips the top `percent` of a flat reference, where the dark frame has `dark_level`.
  void clip(int percent, int dark_level, int u = 150) {
    // Frames are 800 rows high, so a percentage times 8 gives its rows: 4 becomes 32 rows, an area
    // of 0.04.
    const cv::Rect top(0, 0, 160, percent * 8);
    // Repainting every frame first keeps an earlier call's highlights from adding to this one's.
    for (test::Frame& frame : burst.frames) {
      frame.y = 100;
      frame.uv = cv::Scalar(u, u);
    }
    burst.frames[kDark].y(top) = dark_level;
    burst.frames[burst.reference].y(top) = 255;
  }

  MergeState state() {
    MergeState result(burst.upload(), burst.args, burst.hdr_data, uv_output, burst.debug_info);
    result.make_thumbnails();
    return result;
  }

  Scene analysed() {
    Scene scene = measure_reference_exposure(state());
    analyse_clipping(state(), scene);
    return scene;
  }

  WeightCurves curves() {
    return build_weight_curves(state(), measure_reference_exposure(state()));
  }

  test::AlignedBurst burst{test::Scene({160, 800}), {-18, 0, 6}};
  cv::Mat uv_output;
};

TEST_F(ThreeFrameScene, ExposesTheExtraFrameForFewDimHighlights) {
  const struct {
    int percent, dark_level, u;
    float ev0_expo_area, gain;
  } cases[] = {{4, 100, 150, 0.04f, 1.775f},
               {4, 140, 150, 0.04f, 1.6f},
               {10, 100, 150, 0.1f, 1.6f},
               {10, 100, 128, 0, 1.775f},  // grey highlights do not count as clipped
               {0, 100, 150, 0, 1.6f}};
  // The area alone does not set the gain: grey highlights count as 0 and still raise it to 1.775,
  // while a picture without highlights stays at 1.6.
  for (const auto& c : cases) {
    clip(c.percent, c.dark_level, c.u);
    const Scene scene = analysed();
    EXPECT_NEAR(scene.ev0_expo_area, c.ev0_expo_area, 1e-4);
    EXPECT_NEAR(scene.extra_frame_gain, c.gain, 1e-4);
  }
}

TEST_F(ThreeFrameScene, TakesUnreportedSensitivitiesForNoStep) {
  // From the dark frame's -18 up to 0 is 18.
  EXPECT_NEAR(analysed().evm, 18, 1e-3);
  burst.exposures.sensitivity[kDark] = 0;
  EXPECT_EQ(analysed().evm, 0);
}

TEST_F(ThreeFrameScene, TuningFileSetsTheCurvesOnlyForAHeavilyClippedReference) {
  const test::ScopedTuning tuning("algo_params: {merge: {wide: {y_lut0: {scale: 3}}}}");
  clip(10, 100);
  EXPECT_EQ(curves().W_BRIGHT[255], 1);
  EXPECT_EQ(curves().W_CENTRE[200], 4);

  clip(30, 100);
  EXPECT_EQ(curves().W_BRIGHT[255], 3);
  EXPECT_EQ(curves().W_DARK[0], 1);
  burst.exposures.ev = {0, -6, -12};
  EXPECT_LT(curves().W_DARK[0], 0.001);

  // The reference stays clipped by 30 %, but the tuning's wide section does not apply to this
  // camera.
  burst.args.meta.config.camera_id = REAR_TELE;
  EXPECT_EQ(curves().W_BRIGHT[255], 1);
}

// The front camera trusts its reference's chroma up to a little above the face's level, and a
// face that the reference clips throughout is as bright as a face can read, not of level 0.
TEST_F(ThreeFrameScene, TheFrontChromaKneeStandsAboveEvenAClippedFace) {
  const struct {
    int face;
    int knee;
  } cases[] = {{100, 120}, {255, 239}, {10, 30}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.face);
    // A new burst for each case, so that no earlier face carries over.
    burst = test::AlignedBurst(test::Scene({160, 800}), {-24, -12, 0}, SELFIE_CAMERA1);
    burst.frames[burst.reference].y = c.face;
    burst.add_face({40, 200, 80, 160});
    const CurveTable chroma = curves().W_UV_A;
    // The knee is 20 above the face, 100 giving 120; 239 means that the clipped face counts as
    // 219.
    EXPECT_EQ(chroma[c.knee], 1);
    EXPECT_LT(chroma[c.knee + 1], 1);
  }
}

TEST_F(ThreeFrameScene, SecondPhaseNeedsLittleGlareAndTheTuningFilesConsent) {
  const char* const kDisabled = "algo_params: {merge: {wide: {enable_rear_phase2: false}}}";
  const struct {
    const char* yaml;
    int camera, percent, dark_level;
    bool expected;
  } cases[] = {
      {"", REAR_CAMERA1, 30, 100, true},          {"", REAR_CAMERA1, 30, 255, false},
      {"", REAR_CAMERA1, 10, 255, true},          {"other: 1", REAR_CAMERA1, 30, 100, true},
      {kDisabled, REAR_CAMERA1, 30, 100, false},  {kDisabled, REAR_TELE, 30, 100, true},
      {kDisabled, REAR_EXTRA_WIDE, 30, 100, true}};
  for (const auto& c : cases) {
    const test::ScopedTuning tuning(c.yaml);
    burst.args.meta.config.camera_id = c.camera;
    clip(c.percent, c.dark_level);
    // The pointer difference prints the failing case's index.
    EXPECT_EQ(decide_second_phase(state(), analysed()), c.expected) << &c - cases;
  }
}

}  // namespace
}  // namespace qohdr::three_frame

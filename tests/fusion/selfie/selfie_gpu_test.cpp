#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <opencv2/imgproc.hpp>
#include <optional>
#include <tuple>

#include "fusion/collapse/selfie_driver.h"
#include "fusion/curves/curve_tuning.h"
#include "fusion/selfie/brightness_match.h"
#include "fusion/selfie/second_phase.h"
#include "fusion/selfie/settings.h"
#include "fusion/stages/fusion_dump.h"
#include "fusion/stages/weighted_merge.h"
#include "tests/fusion/aligned_burst.h"
#include "tests/support/gpu_fixture.h"
#include "tests/support/refusal.h"
#include "tests/support/settings.h"

namespace qohdr::test {
namespace {

using Selfie = GpuTest;

TEST_F(Selfie, OnlyTheFirstFrontCameraIsTunedAndLowLightHasItsOwnSection) {
  const ScopedTuning tuning(
      "algo_params: {merge: {selfie: {y_lut0: {mean: 90}, face_uv_gain: 200, y_linear_adjust: "
      "{mul_ratio: 0.25}}, selfie_lowlight: {y_lut0: {mean: 60}}}}");
  const struct {
    uint8_t camera, type;
    NamedCurve dark_frame;
    int chroma_knee;
    float mul_ratio;
  } cases[] = {
      {SELFIE_CAMERA1, QOAI_HDR_NORMAL, {90, 36, "rightmax"}, 220, 0.25f},
      {SELFIE_CAMERA1, QOAI_HDR_LOWLIGHT, {60, 36, "rightmax"}, 120, 0.5f},
      {SELFIE_CAMERA2, QOAI_HDR_LOWLIGHT, {108, 36, "rightmax"}, 120, 0.5f},
  };
  AlignedBurst burst(Scene({64, 48}), {0});
  burst.add_face({0, 0, 32, 32});
  for (const auto& c : cases) {
    SCOPED_TRACE(&c - cases);
    burst.args.meta.config = {1, c.camera, c.type, 0};
    const selfie::Settings settings(burst.args.meta);
    EXPECT_EQ(settings.weight_curves().W_BRIGHT, c.dark_frame.table());
    EXPECT_EQ(settings.match_ratios().mul_ratio, c.mul_ratio);
    const CurveTable chroma = settings.face_chroma_curve(cv::Mat(6, 8, CV_8UC1, 100), burst.faces);
    EXPECT_EQ(chroma[c.chroma_knee], 1);
    EXPECT_LT(chroma[c.chroma_knee + 1], 1);
  }
}

// The reference's chroma is trusted up to a little above its face. A face that it clips throughout
// is a bright face, whose knee is the highest, not a face of level 0 whose knee would leave the
// reference's chroma nowhere above black.
TEST_F(Selfie, TheChromaKneeStandsAboveTheFaceEvenWhereNoPixelOfItIsWellExposed) {
  const struct {
    uint8_t face;
    int chroma_knee;
  } cases[] = {{100, 120}, {255, 220}, {230, 220}, {10, 30}};
  AlignedBurst burst(Scene({64, 48}), {0});
  burst.add_face({0, 0, 32, 32});
  burst.args.meta.config = {1, SELFIE_CAMERA2, QOAI_HDR_NORMAL, 0};
  const selfie::Settings settings(burst.args.meta);
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.face));
    const CurveTable chroma =
        settings.face_chroma_curve(cv::Mat(6, 8, CV_8UC1, c.face), burst.faces);
    EXPECT_EQ(chroma[c.chroma_knee], 1);
    EXPECT_LT(chroma[c.chroma_knee + 1], 1);
  }
}

// The brightness match brings the fused mid-tones up to the reference's, over the face where the
// reference holds some of it. A face that the reference clips throughout holds none: the match then
// takes the frame's mid-tones, as it does without a face, and does not leave the picture at the
// first phase's darker tone.
TEST_F(Selfie, AFaceThatTheReferenceClipsLeavesTheMatchToTheFramesMidTones) {
  const cv::Rect tower(120, 40, 80, 160);
  const auto fused = [&](std::optional<cv::Rect> face) {
    AlignedBurst burst(Scene({320, 240}), {-18, -9, 0}, SELFIE_CAMERA1);
    for (int i = 0; const double gain : {0.4, 0.63, 1.0}) {
      cv::Mat& y = burst.frames[i++].y;
      y = gain * 150;
      y(tower) = gain * 255;
    }
    if (face) burst.add_face(*face);
    const cv::Mat y = burst.fuse(&MyMergeMertens::process_selfie).y;
    return std::tuple{burst.debug_info.linear_mul, burst.debug_info.linear_minus,
                      cv::mean(y(cv::Rect(8, 8, 96, 224)))[0]};
  };
  const auto [mul, minus, level] = fused(std::nullopt);
  const auto [tower_mul, tower_minus, tower_level] = fused(tower);
  ASSERT_GT(mul, 0.15f);
  EXPECT_NEAR(tower_mul, mul, 0.02f);
  EXPECT_EQ(tower_minus, minus);
  EXPECT_NEAR(tower_level, level, 4);
}

// A pale blue sky, the same in every frame but for its level.
TEST_F(Selfie, AFaceBoxLeavesNoEdgeInTheSkyBehindIt) {
  AlignedBurst burst(Scene({640, 480}), {-18, -9, 0}, SELFIE_CAMERA1);
  constexpr int kSkyRows = 240;
  for (int row = 0; row < kSkyRows; ++row) {
    for (int i = 0; const double gain : {1.0, 1.6, 2.5}) {
      burst.frames[i++].y.row(row) = gain * (210 - row / 2.0);
    }
  }
  for (Frame& frame : burst.frames) frame.uv.rowRange(0, kSkyRows / 2) = cv::Scalar(140, 122);
  burst.add_face({240, 40, 160, 400});
  const cv::Mat sky = burst.fuse(&MyMergeMertens::process_selfie).y.rowRange(0, kSkyRows - 32);
  EXPECT_LE(cv::norm(sky.colRange(0, 632), sky.colRange(8, 640), cv::NORM_INF), 5);
}

// The reference burns the sky out and the darkest frame holds its gradient; below it, the fused
// mid-tones come out darker than the reference's, so the brightness match lifts them. It must not
// carry that sky back to white.
TEST_F(Selfie, KeepsTheSkyThatOnlyTheDarkestFrameHoldsBelowWhite) {
  AlignedBurst burst(Scene({640, 480}), {-18, -9, 0}, SELFIE_CAMERA1);
  constexpr int kSkyRows = 240;
  for (int row = 0; row < burst.frames[0].y.rows; ++row) {
    for (int i = 0; const double gain : {1.0, 1.6, 2.5}) {
      cv::Mat line = burst.frames[i++].y.row(row);
      if (row < kSkyRows) {
        line = gain * (170 + row / 4.0);
      } else {
        for (int col = 0; col < line.cols; ++col) line.at<uint8_t>(col) = gain * (20 + col / 8);
      }
    }
  }
  const cv::Mat sky = burst.fuse(&MyMergeMertens::process_selfie).y.rowRange(16, kSkyRows - 32);
  cv::Mat white;
  cv::compare(sky, 250, white, cv::CMP_GE);
  EXPECT_EQ(cv::countNonZero(white), 0);
  // and most of the darkest frame's gradient is kept, not squeezed under white
  const double rise = cv::mean(sky.row(sky.rows - 1))[0] - cv::mean(sky.row(0))[0];
  EXPECT_GE(rise, 0.75 * (sky.rows - 1) / 4.0);
}

// A thin shadow across a lit surface, below a brighter one: the darkest frame shows it at 12 levels
// and the reference at 44. The finer levels trust the reference there, and lay its deep step down
// on coarser levels that mix the darker frames in; the shadow came out black. It must keep at least
// the darker frame's level.
TEST_F(Selfie, AThinShadowStaysAboveTheDarkerFrames) {
  AlignedBurst burst(Scene({640, 480}), {-24, -12, 0}, SELFIE_CAMERA1);
  const cv::Rect shadow(0, 300, 640, 8);
  constexpr double kDarkest = 0.27;  // the darkest frame's share of the reference's levels
  for (int i = 0; const double gain : {kDarkest, 0.52, 1.0}) {
    cv::Mat& y = burst.frames[i++].y;
    y = gain * 105;
    y.rowRange(0, 200) = std::min(gain * 250, 255.0);
    y(shadow) = gain * 44;
    cv::GaussianBlur(y, y, {0, 0}, 1.5);
  }
  const cv::Mat fused = burst.fuse(&MyMergeMertens::process_selfie).y;
  double darkest = 0;
  cv::minMaxLoc(fused(shadow), &darkest);
  EXPECT_GE(darkest, std::round(kDarkest * 44));
}

// A pale sky in a corner over a lit cliff with a face on it: the darkest frame holds the sky below
// white with its rise, up to 250 at its brightest, and the brighter two clip it. The de-halo finds
// both highlights nearly white and measures their distance again over all that the darkest frame
// carries, the cliff that the fusion lifted far above it with the sky that it lifted by a few
// levels; shifted up by that distance, the darkest frame lifted the sky into white, 15,504 of its
// 51,072 pixels from 250 up.
TEST_F(Selfie, TheDehaloLiftsNoSkyThatOnlyTheDarkestFrameHoldsIntoWhite) {
  constexpr double kMostWhite = 0.12;  // of the sky's pixels, from 250 up
  const cv::Size size(1024, 768);
  const cv::Rect sky(640, 0, 384, 200);
  // Each frame's cliff rises from its first level by its second, top to bottom.
  const std::array<cv::Vec2f, 3> cliffs = {{{10, 30}, {40, 80}, {90, 100}}};
  AlignedBurst burst(Scene(size), {-18, -9, 0}, SELFIE_CAMERA1);
  for (size_t k = 0; k < burst.frames.size(); ++k) {
    cv::Mat1b y(size);
    for (int row = 0; row < y.rows; ++row) {
      for (int col = 0; col < y.cols; ++col) {
        const float in_sky = k == 0 ? 215 + 35.0f * (col - sky.x) / sky.width : 255;
        const float on_cliff = cliffs[k][0] + cliffs[k][1] * row / (size.height - 1);
        y(row, col) = cv::saturate_cast<uchar>(sky.contains({col, row}) ? in_sky : on_cliff);
      }
    }
    burst.frames[k].y = y;
    burst.frames[k].uv = cv::Scalar::all(128);
  }
  burst.add_face({100, 400, 200, 250});
  const cv::Mat y = burst.fuse(&MyMergeMertens::process_selfie).y;
  const cv::Rect inner(664, 24, 336, 152);
  ASSERT_TRUE(burst.debug_info.is_fusion_phase2) << "the face was not found";
  EXPECT_LT(cv::countNonZero(y(inner) >= 250), kMostWhite * inner.area());
}

// White beads striped with dark bands, below a face: the darkest frame shows their white at 158 to
// 170, rising across them, the middle frame at 240 to 252, and the reference clips it. The fusion
// and the stages after it lift the beads' tones, and their white came out at 250 and above nearly
// all over (6,451 pixels), clipped where the darker frames held it. It must stay below white, still
// rise across the beads, and stand well above the bands.
TEST_F(Selfie, KeepsWhiteBeadsThatTheDarkerFramesHoldBelowWhite) {
  const cv::Rect beads(240, 300, 160, 120);
  AlignedBurst burst(Scene({640, 480}), {-18, -9, 0}, SELFIE_CAMERA1);
  // Each frame's white at the beads' left, its rise across them, its bands and the skin around.
  const std::array<cv::Vec4f, 3> tones = {
      {{158, 12, 110, 30}, {240, 12, 200, 60}, {255, 0, 252, 120}}};
  for (size_t k = 0; k < burst.frames.size(); ++k) {
    cv::Mat1b y(480, 640, static_cast<uchar>(tones[k][3]));
    for (int row = beads.y; row < beads.br().y; ++row) {
      for (int col = beads.x; col < beads.br().x; ++col) {
        const bool band = (row + col / 2) % 14 < 5;
        const float white = tones[k][0] + tones[k][1] * (col - beads.x) / beads.width;
        y(row, col) = cv::saturate_cast<uchar>(band ? tones[k][2] : white);
      }
    }
    cv::GaussianBlur(y, burst.frames[k].y, {0, 0}, 1);
  }
  burst.add_face({160, 40, 320, 240});
  const cv::Mat y = burst.fuse(&MyMergeMertens::process_selfie).y;
  ASSERT_TRUE(burst.debug_info.is_fusion_phase2) << "the face was not found";
  cv::Mat1b white(beads.size()), band(beads.size());
  for (int row = 0; row < beads.height; ++row) {
    for (int col = 0; col < beads.width; ++col) {
      const int phase = (row + beads.y + (col + beads.x) / 2) % 14;
      white(row, col) = phase >= 7 && phase <= 12 ? 255 : 0;
      band(row, col) = phase >= 1 && phase <= 3 ? 255 : 0;
    }
  }
  const cv::Mat inner = y(beads);
  EXPECT_EQ(cv::countNonZero((inner >= 250) & white), 0);
  EXPECT_GE(cv::mean(inner, white)[0], cv::mean(inner, band)[0] + 20);
  // the white rises across the beads as the darker frames show it
  const cv::Rect left(0, 0, 40, beads.height), right(beads.width - 40, 0, 40, beads.height);
  EXPECT_GE(cv::mean(inner(right), white(right))[0], cv::mean(inner(left), white(left))[0] + 1);
}

// The darkest frame's level at the light at which the reference clips, read from where the
// reference shows the light just below its clip, and the share of the picture that it burns out.
TEST_F(Selfie, FindsTheDarkestFramesLevelAtTheReferencesClip) {
  const auto gamma = [](double light) { return std::min(255.0, 255 * std::pow(light, 1 / 2.2)); };
  const struct {
    const char* name;
    std::function<double(double)> reference, darkest;  // of the light, 1 at the reference's clip
    double darkest_at_clip, burnt_share;
  } cases[] = {
      {"gamma, three stops", gamma, [&](double light) { return gamma(light / 8); }, 99, 0.5},
      {"linear, a gain of 2.5", [](double l) { return std::min(255.0, 255 * l); },
       [](double l) { return 102 * l; }, 102, 0.5},
      {"nothing just below the clip", [](double l) { return l < 0.5 ? 255 * l / 2 : 255.0; },
       [](double l) { return 40 * l; }, 255 * std::exp2(-20 / 6.0 / 2.2), 0.75},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    cv::Mat_<uchar> reference(48, 64), darkest(48, 64);
    for (int col = 0; col < reference.cols; ++col) {
      const double light = 2.0 * col / (reference.cols - 1);  // burnt out from half way
      reference.col(col) = cv::saturate_cast<uchar>(c.reference(light));
      darkest.col(col) = cv::saturate_cast<uchar>(c.darkest(light));
    }
    const selfie::ReferenceClip clip = selfie::find_reference_clip(reference, darkest);
    EXPECT_NEAR(clip.darkest_level, c.darkest_at_clip, 2);
    EXPECT_NEAR(clip.burnt_share, c.burnt_share, 0.02);
  }
  // The darkest frame is read at the reference's pixels, so it must have their size and depth.
  const cv::Mat_<uchar> reference(48, 64, uchar{220});
  expect_refusals({
      {"reference.size() == darkest.size()",
       [&] { selfie::find_reference_clip(reference, cv::Mat_<uchar>(24, 32, uchar{90})); }},
      {"reference.type() ==",
       [&] { selfie::find_reference_clip(reference, cv::Mat_<float>(48, 64, 90.0f)); }},
  });
}

// Where the reference burns out, the match withdraws its lift as the scene's light, which the
// darkest frame shows, rises through the clip. However far it lifts, the tone keeps rising at more
// than a quarter of its own rate, the sky well above the clip is left as it was and the mid-tones
// keep the whole lift. Where next to nothing burns out, it lifts everything.
TEST_F(Selfie, TheMatchFadesOutWithTheLightThroughTheReferencesClip) {
  constexpr float kMaxMul = 0.15f;
  constexpr float kAtClip = 100;
  // The darkest frame shows the light as its level, the blend as a tone of it that rises by about
  // as many levels as that frame does about its clip.
  cv::Mat_<uchar> darkest(8, 256);
  cv::Mat_<float> levels(darkest.size());
  for (int col = 0; col < darkest.cols; ++col) {
    darkest.col(col) = col;
    levels.col(col) = 255 * std::pow(col / 255.0f, 0.6f);
  }
  const auto tone = [&](int col) { return levels(0, col); };
  for (const auto& [mul, minus] : {std::pair{0.15f, -30.0f}, {0.4f, -30.0f}, {0.05f, -10.0f}}) {
    SCOPED_TRACE(testing::Message() << mul << " " << minus);
    LinearMatch match;
    match.linear_mul = mul;
    match.linear_minus = minus;
    const auto matched = [&](int col) { return (1 + std::min(mul, kMaxMul)) * tone(col) - minus; };
    const auto fused = [&](float burnt_share) {
      ClImage image = upload_as(levels, kHalf);
      selfie::apply_match_leaving_burnt_sky(match, {kAtClip, burnt_share}, ClImage(darkest), image,
                                            kMaxMul);
      cv::Mat_<float> result;
      image.to_mat().row(0).convertTo(result, CV_32F);
      return result;
    };

    const cv::Mat_<float> burnt = fused(0.5f);
    for (int col = 16; col < darkest.cols && burnt(col - 16) < 250; ++col) {
      ASSERT_GE(burnt(col) - burnt(col - 16), (tone(col) - tone(col - 16)) / 4) << col;
    }
    for (const int col : {20, 40}) EXPECT_NEAR(burnt(col), matched(col), 1) << col;
    for (const int col : {190, 220, 250}) EXPECT_NEAR(burnt(col), tone(col), 0.5) << col;

    const cv::Mat_<float> clear = fused(0.0f);
    for (const int col : {40, 80, 100}) EXPECT_NEAR(clear(col), matched(col), 1) << col;
  }
  ClImage fused = upload_as(levels, kHalf);
  EXPECT_THROW(selfie::apply_match_leaving_burnt_sky(
                   {}, {kAtClip, 0.5f}, ClImage(darkest.colRange(0, 128).clone()), fused, kMaxMul),
               cv::Exception);
}

// A sunlit wall whose light lies where the match withdraws its lift keeps its texture: the lift
// comes off its bright grains and its dark ones alike, so the wall is only brightened. A dark post
// in front of the burnt sky keeps the whole lift up to its edges.
TEST_F(Selfie, TheMatchKeepsTheTextureOfAWallWhereItWithdrawsItsLift) {
  constexpr float kMaxMul = 0.15f;
  constexpr float kAtClip = 100;  // the lift is withdrawn from about 60 to 177 in the darkest frame
  const cv::Rect wall(0, 0, 128, 192), post(176, 0, 32, 192);
  cv::Mat_<uchar> darkest(192, 256, uchar{200});
  cv::RNG rng(3);
  for (int row = 0; row < wall.height; row += 2) {
    for (int col = 0; col < wall.width; col += 2) {
      darkest(cv::Rect(col, row, 2, 2)) = 110 + rng.uniform(-12, 13);
    }
  }
  darkest(post) = 30;
  cv::Mat_<float> levels(darkest.size());
  for (int row = 0; row < darkest.rows; ++row) {
    for (int col = 0; col < darkest.cols; ++col) {
      levels(row, col) = 255 * std::pow(darkest(row, col) / 255.0f, 0.6f);
    }
  }
  LinearMatch match;
  match.linear_mul = 0.15f;
  match.linear_minus = -30;
  ClImage image = upload_as(levels, kHalf);
  selfie::apply_match_leaving_burnt_sky(match, {kAtClip, 0.5f}, ClImage(darkest), image, kMaxMul);
  cv::Mat_<float> result;
  image.to_mat().convertTo(result, CV_32F);

  const cv::Rect inside(8, 8, wall.width - 16, wall.height - 16);
  cv::Scalar mean, before, after;
  cv::meanStdDev(levels(inside), mean, before);
  cv::meanStdDev(result(inside), mean, after);
  EXPECT_GE(after[0], before[0]);
  const float lifted = (1 + kMaxMul) * levels(0, post.x) - match.linear_minus;
  for (const int col : {post.x, post.x + post.width / 2, post.x + post.width - 1}) {
    EXPECT_NEAR(result(96, col), lifted, 1) << col;
  }
}

// Puts into the frames of `burst`, taken at `evs`, what each records of the grey `light` (linear, 1
// where the reference clips), each frame a little softer than the one before.
void photograph_light(AlignedBurst& burst, const cv::Mat& light, const std::vector<int>& evs) {
  for (size_t k = 0; k < evs.size(); ++k) {
    cv::Mat level = exposed_light(light, evs[k]);
    cv::GaussianBlur(level, level, {0, 0}, 1 + 0.5 * k);
    level.convertTo(burst.frames[k].y, CV_8U, 255);
    burst.frames[k].uv = cv::Scalar::all(128);
  }
}

// Leaves against a sky that the reference burns out and the darker frames hold: the match lifts
// the leaves by their own level and must leave the sky between them as it leaves the open sky, or
// the gaps would glow paler than the sky around.
TEST_F(Selfie, TheMatchLeavesTheSkyBetweenLeavesAsTheOpenSky) {
  const Scene scene({1024, 768});
  cv::Mat_<uchar> leaves(scene.size(), uchar{0});
  cv::RNG rng(7);
  for (int i = 0; i < 900; ++i) {
    cv::circle(leaves, {rng.uniform(0, 614), rng.uniform(0, 537)}, rng.uniform(6, 18), 255, -1);
  }
  leaves.rowRange(537, leaves.rows) = 255;
  cv::Mat_<float> distance;
  cv::distanceTransform(255 - leaves, distance, cv::DIST_L2, 5);
  const cv::Mat gaps = (leaves == 0) & (distance > 3) & (distance <= 15);
  const cv::Mat open = (leaves == 0) & (distance > 80);

  // the sky at twice the light at which the reference clips
  cv::Mat_<float> light(scene.size(), 2.0f);
  light.setTo(0.15f, leaves);
  const std::vector<int> evs = {-18, -9, 0};
  AlignedBurst burst(scene, evs, SELFIE_CAMERA1);
  photograph_light(burst, light, evs);
  const cv::Mat fused = burst.fuse(&MyMergeMertens::process_selfie).y;
  EXPECT_LT(cv::mean(fused, gaps)[0] - cv::mean(fused, open)[0], 2);
  EXPECT_GT(cv::mean(fused, leaves)[0], cv::mean(burst.frames[1].y, leaves)[0]);
}

// Clouds that the reference burns out and the darker frames hold well below white, over mid-tones
// that the brightness match lifts: left at the grey of the darker frames' exposure, the clouds
// would be no white at all and their billows would stand less above the hollows between them than
// the darkest frame shows. They come out light, their relief at least the darkest frame's, and
// still below white.
TEST_F(Selfie, CloudsThatTheDarkerFramesHoldGreyComeOutLight) {
  const Scene scene({640, 480});
  constexpr int kCloudRows = 240;
  cv::Mat_<float> light(scene.size());  // of the light at which the reference clips
  for (int row = 0; row < light.rows; ++row) {
    for (int col = 0; col < light.cols; ++col) {
      light(row, col) = row < kCloudRows
                            ? 1.9f + 0.3f * std::sin(col / 12.0f) * std::sin(row / 12.0f)
                            : 0.1f + 0.5f * col / light.cols;
    }
  }
  const std::vector<int> evs = {-18, -9, 0};
  AlignedBurst burst(scene, evs, SELFIE_CAMERA1);
  photograph_light(burst, light, evs);
  const cv::Mat fused = burst.fuse(&MyMergeMertens::process_selfie).y;
  const cv::Rect clouds(16, 16, light.cols - 32, kCloudRows - 32);
  const cv::Mat billows = light(clouds) > 2.1f, hollows = light(clouds) < 1.7f;
  const auto relief = [&](const cv::Mat& y) {
    return cv::mean(y(clouds), billows)[0] - cv::mean(y(clouds), hollows)[0];
  };
  EXPECT_GE(cv::mean(fused(clouds), billows)[0], 205);
  EXPECT_GE(relief(fused), relief(burst.frames[0].y));
  double brightest = 0;
  cv::minMaxLoc(fused(clouds), nullptr, &brightest);
  EXPECT_LT(brightest, 250);
}

// A bright face right below a sky that the reference burns out, in a dark room: the brightness
// match lifts the face by as much where it meets the sky as further down. What it withholds from
// the sky must not reach into the face.
TEST_F(Selfie, AFaceNextToABurntSkyKeepsItsLift) {
  const Scene scene({640, 480});
  constexpr int kSkyRows = 160;
  const cv::Rect face(200, kSkyRows, 240, 280);
  cv::Mat_<float> light(scene.size(), 0.02f);  // of the light at which the reference clips
  light.rowRange(0, kSkyRows) = 3.0f;
  light(face) = 0.6f;
  const std::vector<int> evs = {-18, -9, 0};
  const auto lifted_face = [&](const char* tuning) {
    const ScopedTuning scoped(tuning);
    AlignedBurst burst(scene, evs, SELFIE_CAMERA1);
    photograph_light(burst, light, evs);
    burst.add_face(face);
    cv::Mat_<float> fused;
    burst.fuse(&MyMergeMertens::process_selfie).y.convertTo(fused, CV_32F);
    return fused;
  };
  const cv::Mat lift =
      lifted_face("") - lifted_face(
                            "algo_params: {merge: {selfie: {y_linear_adjust: {mul_ratio: 0, "
                            "minus_ratio: 0}}}}");
  const cv::Rect middle(face.x + 40, 0, face.width - 80, 16);
  const double near_sky = cv::mean(lift(middle + cv::Point(0, kSkyRows + 8)))[0];
  const double further_down = cv::mean(lift(middle + cv::Point(0, kSkyRows + 120)))[0];
  EXPECT_GT(further_down, 5);
  EXPECT_GT(near_sky, further_down - 1.5);
}

// A dark pole `kPoleWidth` wide from the top of the picture down to the ground, before a sky: one
// picture of it at the levels given, blurred a little.
constexpr int kPole = 200, kPoleWidth = 32, kGround = 256;
const cv::Size kPoleSceneSize(512, 384);

cv::Mat pole_scene(double sky, double pole, double ground) {
  cv::Mat_<float> picture(kPoleSceneSize, static_cast<float>(ground));
  picture.rowRange(0, kGround) = sky;
  picture(cv::Rect(kPole, 0, kPoleWidth, kGround)) = pole;
  cv::GaussianBlur(picture, picture, {0, 0}, 1);
  return picture;
}

// The second phase of the first phase `fused` with the reference `ev0`, whose face box lies on the
// ground far from the pole, as float levels.
cv::Mat second_phase_of(const cv::Mat& fused, const cv::Mat& ev0, const cv::Mat& darkest) {
  const auto bytes = [](const cv::Mat& levels) {
    cv::Mat picture;
    levels.convertTo(picture, CV_8U);
    return std::make_shared<ClImage>(picture);
  };
  HDRData thumbnails;
  for (const cv::Mat& frame : {darkest, darkest, ev0}) {
    cv::Mat eighth;
    cv::resize(frame, eighth, kPoleSceneSize / 8, 0, 0, cv::INTER_NEAREST);
    thumbnails.y_bin8.push_back(cv::Mat());
    eighth.convertTo(thumbnails.y_bin8.back(), CV_8U);
  }
  FaceMask faces{cv::Mat::zeros(kPoleSceneSize / 8, CV_8UC1)};
  faces.mask(cv::Rect(40, 36, 12, 10)) = 1;
  faces.max_face_area = 120;
  cv::Mat result;
  selfie_fusion_phase2(std::make_shared<ClImage>(upload_as(fused, kHalf)), bytes(ev0),
                       bytes(darkest), thumbnails, faces, Tuning())
      .luma->to_mat()
      .convertTo(result, CV_32F);
  return result;
}

// The second phase trusts the reference on a dark pole and not in the sky around it, which the
// reference burns out. Its coarse levels, where that white flattens the pole's step, must not lift
// the sky beside the pole above the sky further out, nor lift the sky at all.
TEST_F(Selfie, TheSecondPhaseDrawsNoGlowBesideADarkEdgeInABurntSky) {
  // the first phase, the reference and the darkest frame, at the levels of a bright sky
  const cv::Mat result =
      second_phase_of(pole_scene(232, 80, 60), pole_scene(255, 150, 120), pole_scene(183, 110, 40));
  const auto sky = [&](int from, int to) {  // both sides, `from` to `to` pixels out
    const cv::Rect rows(0, 40, to - from, 160);
    return (cv::mean(result(rows + cv::Point(kPole + kPoleWidth + from, 0)))[0] +
            cv::mean(result(rows + cv::Point(kPole - to, 0)))[0]) /
           2;
  };
  EXPECT_LT(sky(4, 20) - sky(100, 140), 1);
  EXPECT_NEAR(sky(100, 140), 232, 2);
}

// Without the reference's coarse levels, which that burnt sky keeps out, the blend lays the
// reference's steep step down from white on a shadow that the first phase holds at 19 levels and
// the reference at 48: it came out black. It may deepen the shadow, but not by more than 30 %.
TEST_F(Selfie, TheSecondPhaseLeavesAShadowBesideABurntSkyOutOfBlack) {
  constexpr double kFirstPhase = 19, kHeldShare = 0.7;
  const cv::Mat result = second_phase_of(pole_scene(150, kFirstPhase, 60), pole_scene(255, 48, 120),
                                         pole_scene(150, 6, 40));
  double darkest = 0;
  cv::minMaxLoc(result(cv::Rect(kPole + 4, 0, kPoleWidth - 8, kGround - 8)), &darkest);
  EXPECT_GE(darkest, kHeldShare * kFirstPhase - 0.5);
}

TEST_F(Selfie, TheCollapseRefusesModesThatItWouldLeaveUncollapsed) {
  SharedImages pyramid = createVoidPyramid(8, 8, kHalf, 1);
  pyramid.pop_back();
  for (const MergeType mode : {REAR_CAMERA, SELFIE_PHASE2}) {
    EXPECT_THROW(oclMergeLaplacePyr_y_blend_selfie(pyramid, mode, {}, {}, 0, {}), cv::Exception);
  }
}

TEST_F(Selfie, AChromaDumpShowsOneChannelOnGrey) {
  const ClImage uv(cv::Mat(3, 5, CV_8UC2, cv::Scalar(148, 108)));
  EXPECT_TRUE(matches(uv_channel_to_bgr(uv, 0), cv::Mat(6, 10, CV_8UC3, {169, 120, 128}), 1));
  EXPECT_TRUE(matches(uv_channel_to_bgr(uv, 1), cv::Mat(6, 10, CV_8UC3, {128, 140, 105}), 1));
}

}  // namespace
}  // namespace qohdr::test

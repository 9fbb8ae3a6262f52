#include "fusion/stages/chroma_merge.h"

#include <opencv2/imgproc.hpp>

#include "tests/gpu/fusion_inputs.h"
#include "tests/support/settings.h"

namespace qohdr::test {
namespace {

// A colour; its chroma is about 0.
struct Yuv {
  int y, u, v;
};

class ChromaMergeTest : public GpuTest {
 protected:
  static ChromaSources sources(const std::vector<Yuv>& colours) {
    ChromaSources frames;
    for (const Yuv& colour : colours) {
      frames.uv.push_back(flat(kOddSize, cv::Scalar(128 + colour.u, 128 + colour.v), CV_8UC2));
      frames.y_resize.push_back(flat(kOddSize, colour.y));
    }
    return frames;
  }

  // The chroma of an image that must be of one colour.
  static cv::Point colour_of(const ClImage& uv) {
    const cv::Mat pixels = uv.to_mat();
    const auto first = pixels.at<cv::Vec2b>(0, 0);
    EXPECT_TRUE(matches(pixels, cv::Mat(pixels.size(), CV_8UC2, cv::Scalar(first[0], first[1]))));
    return {first[0] - 128, first[1] - 128};
  }

  static cv::Point rear(const std::vector<Yuv>& colours, double fused, SharedImages masks = {}) {
    ChromaSources frames = sources(colours);
    frames.masks = std::move(masks);
    ocl_uv_merge_adj_rear(frames, bell(76, 64), bell(128), flat_half(kOddSize, fused), REAR_CAMERA,
                          false, 0, 0, 0.1f);
    return colour_of(*frames.uv[0]);
  }

  static double hue(cv::Point colour) { return std::atan2(colour.y, colour.x) * 180 / CV_PI; }
};

TEST_F(ChromaMergeTest, EqualFramesComeOutUnchangedWhateverTheTables) {
  const cv::Mat uv = noise(kOddSize, CV_8UC2), y = noise(kOddSize, CV_8UC1, 2);
  const auto frames = [&](size_t count, size_t lumas) {
    ChromaSources equal = {{}, SharedImages(lumas, make_cli_copy(y)), {}};
    for (size_t k = 0; k < count; ++k) equal.uv.push_back(make_cli_copy(uv));
    return equal;
  };
  const ClImage fused = upload_as(y, kHalf), zero = table(0), narrow = bell(128, 10),
                one = table(1);

  for (const size_t count : {2, 3}) {
    ClImage ret = poisoned(kOddSize, CV_8UC2);
    ocl_uv_merge_adj(frames(count, count), narrow, zero, {}, ret, fused, BOKEH_CAMERA);
    EXPECT_TRUE(matches(ret, uv));
  }
  ClImage ret = poisoned(kOddSize, CV_8UC2);
  ocl_uv_merge_adj_ll(frames(3, 3), narrow, flat_half(kOddSize, 0), ret, fused);
  EXPECT_TRUE(matches(ret, uv));

  const ChromaSources three = frames(3, 4), four = frames(4, 5);
  ocl_uv_merge_adj_rear_4s_ZSL(three, make_cli_copy(uv), zero, narrow, fused, REAR_CAMERA, 1, 0);
  EXPECT_TRUE(matches(*three.uv[0], uv));
  ocl_uv_merge_adj_rear_4s(four, one, narrow, zero, fused, REAR_CAMERA, true,
                           *flat(kOddSize, {128, 128}, CV_8UC2));
  EXPECT_TRUE(matches(*four.uv[0], uv));
}

TEST_F(ChromaMergeTest, GreyStaysGreyAndALiftedColourKeepsItsHue) {
  EXPECT_EQ(rear({{10, 0, 0}, {40, 0, 0}, {120, 0, 0}}, 90), cv::Point(0, 0));
  const cv::Point lifted = rear({{10, -8, 12}, {30, -8, 12}, {45, -8, 12}}, 80);
  EXPECT_NEAR(hue(lifted), hue({-8, 12}), 3);
  EXPECT_GT(lifted.y, 16);
}

TEST_F(ChromaMergeTest, TheDarkFrameColoursOnlyWhatIsClippedAndTrusted) {
  const std::vector<Yuv> sky = {{170, 24, -20}, {254, 0, 0}, {255, 0, 0}};
  const cv::Point blue = rear(sky, 205);
  EXPECT_NEAR(hue(blue), hue({24, -20}), 3);
  EXPECT_GE(blue.x, 24);
  EXPECT_EQ(rear(sky, 205, {flat(kOddSize * 2, 0)}), cv::Point(0, 0));

  // Something dark and green passed by in the dark frame, in front of the clipped sky.
  EXPECT_EQ(rear({{15, -6, -8}, {254, 0, 0}, {255, 0, 0}}, 205), cv::Point(0, 0));

  // An orange thing, with its red clipped, has moved in front of a grey wall.
  EXPECT_EQ(rear({{90, 0, 0}, {185, -35, 50}, {185, -35, 50}}, 185), cv::Point(-35, 50));

  // Something red passed by in the dark frame.
  EXPECT_EQ(rear({{100, -20, 60}, {120, 10, -10}, {120, 10, -10}}, 120), cv::Point(10, -10));
}

TEST_F(ChromaMergeTest, WhereNoFrameIsTrustedAllCountAlike) {
  // The bright frame alone has colour; every mask holds its frame back entirely.
  const std::vector<Yuv> frames = {{120, 0, 0}, {120, 0, 0}, {120, 30, 0}};
  const SharedImages untrusted(3, flat(kOddSize * 2, 0));
  EXPECT_EQ(rear(frames, 120, untrusted), cv::Point(10, 0));
}

TEST_F(ChromaMergeTest, ABrightColourIsPaledRatherThanClipped) {
  const cv::Point blue = rear({{150, 40, -30}, {255, 0, 0}, {255, 0, 0}}, 250);
  EXPECT_NEAR(hue(blue), hue({40, -30}), 3);
  EXPECT_LT(blue.x, 25);
  EXPECT_GT(blue.x, 5);
}

// Around the sun the dark frame's glow deepens to orange as it falls off, where the fused luma is
// still nearly white. The deeper colour must not come out paler.
TEST_F(ChromaMergeTest, ADeepeningGlowNearWhiteIsNotPaledIntoARing) {
  const auto glow = [](Yuv dark) { return rear({dark, {255, 0, 0}, {255, 0, 0}}, 247); };
  const cv::Point yellow = glow({243, -39, 7}), orange = glow({232, -47, 16});
  EXPECT_LT(orange.x, yellow.x - 3);
  EXPECT_GT(orange.y, yellow.y);
}

// The front camera's sky round a low sun: the brighter frames clip it and the dark frame alone
// holds its glow, which the fused luma shows at white near the sun and a little below it further
// out. The glow keeps the dark frame's colour, scaled to the fused level, at both: paled where the
// luma is white, it showed a pale disc inside a saturated ring. A blue sky that only the dark frame
// holds is still paled at white, so as to keep its hue.
TEST_F(ChromaMergeTest, AWarmGlowThatOnlyTheDarkFrameHoldsKeepsItsColourAtWhite) {
  const auto merged = [](Yuv dark, int fused) {
    ClImage ret = poisoned(kOddSize, CV_8UC2);
    ocl_uv_merge_adj(sources({dark, {255, 0, 0}, {255, 0, 0}}), table(1), table(1),
                     *flat(kOddSize * 2, 255), ret, flat_half(kOddSize * 2, fused), SELFIE_PHASE2);
    return colour_of(ret);
  };
  for (const int fused : {249, 255}) {
    const Yuv glow = {229, -47, 17};
    const cv::Point2d full = cv::Point2d(glow.u, glow.v) * ((fused + 8.0) / (glow.y + 8.0));
    const cv::Point colour = merged(glow, fused);
    EXPECT_NEAR(colour.x, full.x, 1) << fused;
    EXPECT_NEAR(colour.y, full.y, 1) << fused;
  }
  const cv::Point sky = merged({200, 40, -30}, 255);
  EXPECT_NEAR(hue(sky), hue({40, -30}), 3);
  EXPECT_LT(sky.x, 10);
  // Nor does a deep red below white pass it: its red would clip flat.
  EXPECT_LT(merged({100, -25, 75}, 180).y, 0.7 * 75 * (180 + 8.0) / (100 + 8.0));
}

TEST_F(ChromaMergeTest, TheTuningSetsTheSaturationOfEachArea) {
  const ScopedTuning tuning(
      "algo_params: {merge: {wide: {saturation_boost: {dark_area_boost: 0, bright_area_boost: "
      "1}}}}");
  for (const auto& [level, u] : {std::pair{20, 5}, {128, 10}, {225, 15}}) {
    EXPECT_EQ(rear(std::vector<Yuv>(3, {level, 10, 0}), level), cv::Point(u, 0)) << level;
  }
}

// A deep red door that the front camera's brightest frame, the reference, clips in red: the middle
// frame's colour stands in for it, scaled as far as the fused level lies above that frame's own, so
// that the red is as deep as the frames show it, not a pale pink.
TEST_F(ChromaMergeTest, AFrontDonorShowsTheClippedRedAsDeepAsItSawIt) {
  constexpr int kMiddle = 82, kFused = 120;
  const cv::Point2d donor(-29, 51);
  const cv::Point2d full = donor * ((kFused + 8.0) / (kMiddle + 8.0));
  const auto merged = [&](bool with_face) {
    const ChromaSources frames = sources({{44, -16, 27}, {kMiddle, -29, 51}, {145, -50, 78}});
    const SharedImage reference = flat(kOddSize * 2, 145);
    const ClImage fused = flat_half(kOddSize * 2, kFused);
    ClImage ret = poisoned(kOddSize, CV_8UC2);
    if (with_face) {
      ocl_uv_merge_adj_front(frames, table(1), table(1), *reference, ret, fused, SELFIE_PHASE2,
                             *flat({4, 3}, 0), 0, 0);
    } else {
      ocl_uv_merge_adj(frames, table(1), table(1), *reference, ret, fused, SELFIE_PHASE2);
    }
    return colour_of(ret);
  };
  for (const bool with_face : {false, true}) {
    const cv::Point red = merged(with_face);
    EXPECT_NEAR(red.x, full.x, 2) << with_face;
    EXPECT_NEAR(red.y, full.y, 2) << with_face;
  }
}

// An orange sky that the middle frame and the reference clip, above a dark rock. Their last row of
// sky is blurred with the rock, paler and under the knee, and must not turn the sky's edge grey;
// the rock keeps the brighter frames' colour, not the dark frame's.
TEST_F(ChromaMergeTest, TheSkyBesideADarkEdgeKeepsTheColourThatTheBrighterFramesClip) {
  constexpr int kEdge = 14;  // the rock's first row
  const auto rows = [](int type, cv::Scalar sky, cv::Scalar beside, cv::Scalar rock, int scale) {
    cv::Mat image(kOddSize * scale, type, sky);
    image.rowRange((kEdge - 1) * scale, kEdge * scale).setTo(beside);
    image.rowRange(kEdge * scale, image.rows).setTo(rock);
    return image;
  };
  // Each frame's half-size luma is reduced from its full-size luma, as the fusion's is.
  const auto frame = [&](int sky, int beside, int rock, cv::Scalar sky_uv, cv::Scalar beside_uv,
                         cv::Scalar rock_uv) {
    cv::Mat luma;
    cv::pyrDown(rows(CV_8UC1, sky, beside, rock, 2), luma);
    return std::pair{make_cli_copy(rows(CV_8UC2, sky_uv, beside_uv, rock_uv, 1)),
                     make_cli_copy(luma)};
  };
  const auto [dark_uv, dark_y] = frame(150, 135, 15, {98, 168}, {98, 168}, {125, 133});
  const auto [middle_uv, middle_y] = frame(230, 210, 50, {108, 156}, {118, 140}, {122, 136});
  const auto [reference_uv, reference_y] = frame(254, 250, 150, {128, 128}, {127, 130}, {120, 140});
  const ChromaSources frames = {
      {dark_uv, middle_uv, reference_uv}, {dark_y, middle_y, reference_y}, {}};
  const cv::Mat reference = rows(CV_8UC1, 254, 250, 150, 2);
  const ClImage fused = upload_as(rows(CV_32F, 190, 178, 70, 2), kHalf);
  ClImage ret = poisoned(kOddSize, CV_8UC2);
  ocl_uv_merge_adj(frames, table(1), table(1), *make_cli_copy(reference), ret, fused,
                   SELFIE_PHASE2);

  const cv::Mat merged = ret.to_mat();
  const auto colour = [&](int row) {
    const auto uv = merged.at<cv::Vec2b>(row, kOddSize.width / 2);
    return cv::Point(uv[0] - 128, uv[1] - 128);
  };
  const cv::Point sky = colour(kEdge - 4), beside = colour(kEdge - 1), rock = colour(kEdge + 1);
  EXPECT_GT(cv::norm(beside), 0.8 * cv::norm(sky)) << beside << " against " << sky;
  EXPECT_NEAR(hue(beside), hue(sky), 4);
  // The rock's first row keeps the rock's colour, a level apart at most as its blurred luma takes
  // in the sky; the dark frame's would be twice as strong.
  EXPECT_LE(cv::norm(colour(kEdge) - rock), 1.5) << colour(kEdge) << " against " << rock;
  EXPECT_NEAR(hue(rock), hue({-8, 12}), 4);
}

// A thin dark line, a rope, across a warm sky that the reference, the brightest of three frames,
// clips; the middle frame holds it all, and the fused luma is the middle frame's. Rope and sky are
// of one colour, as strong for their level in every frame, so the merged colour must be the middle
// frame's on either side of the rope. As in a capture, each frame's chroma is the mean of its 2x2
// blocks, and its half-size luma is reduced from its full-size luma.
TEST_F(ChromaMergeTest, ADarkLineAgainstAClippedSkyKeepsTheColourThatTheMiddleFrameHolds) {
  constexpr int kRope = 27;                 // the first of its four full-size rows
  constexpr double kSky = 100, kLine = 15;  // the dark frame's levels
  const cv::Point2d warm(-0.12, 0.1);       // chroma per level
  cv::Mat shading(kOddSize * 2, CV_32F, cv::Scalar(kSky));
  shading.rowRange(kRope, kRope + 4).setTo(kLine);

  ChromaSources frames;
  std::vector<cv::Mat> lumas;
  for (const double exposure : {1, 2, 4}) {
    const cv::Mat luma = cv::min(shading * exposure, 255);
    cv::Mat strength = luma + 8, uv, reduced;
    strength.setTo(0, luma >= 255);  // clipped, the sky has lost its colour
    cv::merge(std::vector<cv::Mat>{strength * warm.x + 128, strength * warm.y + 128}, uv);
    cv::resize(uv, uv, kOddSize, 0, 0, cv::INTER_AREA);
    uv.convertTo(uv, CV_8UC2);
    luma.convertTo(lumas.emplace_back(), CV_8U);
    cv::pyrDown(lumas.back(), reduced);
    frames.uv.push_back(make_cli_copy(uv));
    frames.y_resize.push_back(make_cli_copy(reduced));
  }
  ClImage ret = poisoned(kOddSize, CV_8UC2);
  ocl_uv_merge_adj(frames, table(1), table(1), *make_cli_copy(lumas[2]), ret,
                   upload_as(lumas[1], kHalf), SELFIE_PHASE2);

  const cv::Mat merged = ret.to_mat(), held = frames.uv[1]->to_mat();
  for (int row = kRope / 2 - 2; row <= kRope / 2 + 3; ++row) {
    const cv::Point got(merged.at<cv::Vec2b>(row, kOddSize.width / 2));
    const cv::Point want(held.at<cv::Vec2b>(row, kOddSize.width / 2));
    EXPECT_LE(cv::norm(got - want), 1.5) << "row " << row << ": " << got << " against " << want;
  }
}

TEST_F(ChromaMergeTest, ThePortraitKeepsMoreOfTheReferencesColour) {
  const auto merge = [&](int portrait, int hdr_type, float face_oe_ratio) {
    ClImage ret = poisoned(kOddSize, CV_8UC2);
    ocl_uv_merge_adj_front(sources({{90, -12, 18}, {200, -40, 0}, {222, -8, 12}}), table(1),
                           table(1), *flat(kOddSize * 2, 222), ret, flat_half(kOddSize * 2, 222),
                           SELFIE_PHASE2, *flat({4, 3}, portrait), hdr_type, face_oe_ratio);
    return colour_of(ret).x;
  };
  const int background = merge(0, 0, 0);
  EXPECT_GT(merge(255, 0, 0), background + 4);
  EXPECT_EQ(merge(255, 0, 1), background);
  EXPECT_EQ(merge(255, 2, 0), background);
}

TEST_F(ChromaMergeTest, ABurntOutLightTurnsNeutral) {
  ChromaSources frames = sources(std::vector<Yuv>(4, {255, 6, 8}));
  frames.y_resize.push_back(frames.y_resize[1]);
  ocl_uv_merge_adj_rear_4s(frames, bell(128, 20), table(1), table(1), flat_half(kOddSize, 255),
                           REAR_CAMERA, false, *flat(kOddSize, {128, 128}, CV_8UC2));
  EXPECT_EQ(colour_of(*frames.uv[0]), cv::Point(0, 0));
}

TEST_F(ChromaMergeTest, RefusesOtherMergeTypesFrameCountsAndLumaSizes) {
  const ClImage one = table(1), fused = flat_half(kOddSize, 100);
  ClImage ret(kOddSize, CV_8UC2);
  const auto frames = [](size_t count) { return sources(std::vector<Yuv>(count, {100, 0, 0})); };
  EXPECT_THROW(ocl_uv_merge_adj(frames(3), one, one, {}, ret, fused, FRONT_CAMERA), cv::Exception);
  EXPECT_THROW(ocl_uv_merge_adj(frames(4), one, one, {}, ret, fused, REAR_CAMERA), cv::Exception);
  EXPECT_THROW(ocl_uv_merge_adj_flash(frames(2), 1, one, one, {}, ret, fused, REAR_CAMERA),
               cv::Exception);
  EXPECT_THROW(ocl_uv_merge_adj_rear(frames(3), one, one, fused, BOKEH_CAMERA, false, 0, 0, 0),
               cv::Exception);

  ChromaSources full_size_luma = frames(2);
  for (SharedImage& y : full_size_luma.y_resize) y = flat(kOddSize * 2, 100);
  EXPECT_THROW(ocl_uv_merge_adj(full_size_luma, one, one, {}, ret, fused, REAR_CAMERA),
               cv::Exception);
}

}  // namespace
}  // namespace qohdr::test

#include "fusion/dehalo/dehalo.h"

#include <cmath>
#include <functional>

#include "fusion/statistics/thumbnails.h"
#include "tests/support/gpu_fixture.h"
#include "tests/support/settings.h"

namespace qohdr {
namespace {

// A room below a sky. The fused sky is `rise` levels above the dark frame's, and has a dark halo
// along its edge.
class Dehalo : public test::GpuTest {
 protected:
  static constexpr int kHaloDepth = 12;
  static inline const cv::Size kSize{160, 128};
  static inline const cv::Rect kSky{0, 0, 160, 64};
  static inline const cv::Rect kHalo{0, 56, 160, 8};

  void paint(int sky_level, int rise) {
    cv::Mat exposure(kSize, CV_8UC1, 20);
    exposure(kSky) = sky_level;
    cv::Mat levels(kSize, CV_8UC1, 70);
    levels(kSky) = sky_level + rise;
    levels(kHalo) -= kHaloDepth;
    dark = ClImage(exposure);
    dark_small = resampled(exposure, kSize / 2);
    fused = test::upload_as(levels, kHalf);
  }

  // What is left of the halo, 0 to 1.
  double halo() const {
    const cv::Mat levels = fused.to_mat();
    EXPECT_NEAR(levels.at<float>(100, 80), 70, 3) << "the room has changed";
    return (levels.at<float>(20, 80) - cv::mean(levels(kHalo))[0]) / kHaloDepth;
  }

  static cv::Mat flat(int value) { return cv::Mat(kSize, CV_8UC1, value); }

  void front(const std::string& limits, int face = 0,
             ShareLevel share_level = ShareLevel::kOfPixel) {
    const test::ScopedTuning tuning("dehalo: {" + limits + "}");
    dehalo_front(fused, dark, dark_small, ClImage(flat(face)), test::upload_as(flat(0), kHalf),
                 tuning_config(), share_level);
  }

  ClImage fused;
  ClImage dark;
  cv::Mat dark_small;
};

TEST_F(Dehalo, EachStepCorrectsWithinItsOwnLimits) {
  using Step = std::function<void()>;
  const Step v1 = [&] { dehalo_v1(fused, dark, dark_small, ClImage(flat(255))); };
  const Step v2 = [&] {
    dehalo_v2(fused, dark, dark_small, ClImage(cv::Mat(kSize * 2, CV_8UC1, 255)), 0);
  };
  const Step v2_masked = [&] { dehalo_v2(fused, dark, dark_small, ClImage(flat(0)), 0); };
  const Step v3 = [&] { dehalo_v3(fused, dark, dark_small); };
  const Step mix_evm = [&] { dehalo_mix_evm(fused, dark, {}); };
  const Step mix_masked = [&] { dehalo_mix_evm(fused, dark, cv::Mat::zeros(4, 4, CV_8UC1)); };
  const auto body = [&](int dominated_rows, int trust = 255) -> Step {
    return [=, this] {
      cv::Mat1f weight(kSize / 2, 0.9f);
      weight.rowRange(0, dominated_rows / 2) = 1;
      dehalo_body(fused, dark, flat(trust), test::upload_as(weight, kHalf));
    };
  };
  const struct {
    const char* name;
    Step step;
    int sky_level, rise;
    bool corrects;
  } cases[] = {
      {"v1", v1, 180, 30, true},
      {"v1 lowers", v1, 220, -20, true},
      {"v1, dim highlights", v1, 100, 30, false},
      {"v1, too far", v1, 110, 125, false},
      {"v2", v2, 180, 30, true},
      {"v2, too far to shift", v2, 150, 62, true},
      {"v2, nearly white", v2, 220, 30, false},
      {"v2, masked", v2_masked, 180, 30, false},
      {"v3", v3, 220, 30, true},
      {"v3, too far", v3, 110, 125, false},
      {"level", mix_evm, 110, 125, true},
      {"level, too far", mix_evm, 30, 210, false},
      {"level, masked", mix_masked, 180, 30, false},
      {"body", body(64), 180, 10, true},
      {"body lowers", body(64), 180, -10, true},
      {"body, too far", body(40), 180, 20, false},
      {"body, small region", body(6), 180, 10, false},
      {"body, masked", body(64, 0), 180, 10, false},
      {"front", [&] { front(""); }, 180, 30, true},
      {"front, darker", [&] { front(""); }, 220, -20, false},
      {"front, tuned", [&] { front("diff_lo: -30"); }, 220, -20, true},
      {"front, limit", [&] { front("diff_hi: 20"); }, 180, 30, false},
      {"front, limit out of range", [&] { front("diff_hi: -5"); }, 180, 30, true},
      {"front, on the person", [&] { front("", 255); }, 180, 30, false},
      {"front, of surfaces", [&] { front("", 0, ShareLevel::kOfSurface); }, 180, 30, true},
      {"front, of surfaces, on the person", [&] { front("", 255, ShareLevel::kOfSurface); }, 180,
       30, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    paint(c.sky_level, c.rise);
    c.step();
    EXPECT_NEAR(halo(), c.corrects ? 0 : 1, c.corrects ? 0.3 : 0.01);
  }
}

// A lamp that the fusion has put out would make the two seem hopelessly far apart.
TEST_F(Dehalo, MeasuresAgainWhereTheDarkFrameDominatesIfItSeemsTheBrighter) {
  const cv::Rect lamp(0, 112, 160, 16);
  for (const float sky_weight : {1.0f, 0.9f}) {
    paint(150, 30);
    cv::Mat exposure = dark.to_mat(), levels = fused.to_mat();
    exposure(lamp) = 250;
    levels(lamp) = 40;
    fused = test::upload_as(levels, kHalf);
    cv::Mat1f weight(kSize, 0.0f);
    weight(kSky) = sky_weight;
    dehalo_mix_evm_Q8DXO(fused, ClImage(exposure), {}, test::upload_as(weight, kHalf));
    EXPECT_NEAR(halo(), sky_weight == 1 ? 0 : 1, 0.3) << sky_weight;
  }
}

TEST_F(Dehalo, EvensOutAHaloWhereTheHighlightsAreTooFarApartToShift) {
  cv::Mat exposure(kSize, CV_8UC1);
  for (int x = 0; x < kSize.width; ++x) exposure.col(x) = x;
  const cv::Rect patch(110, 60, 16, 8);
  cv::Mat levels = exposure + 80;
  levels(patch) -= 6;
  fused = test::upload_as(levels, kHalf);
  dehalo_v3(fused, ClImage(exposure), exposure);
  EXPECT_TRUE(test::matches(fused.to_mat()(patch), exposure(patch) + 80, 2));
}

// The dark frame shows the texture of a sky that the reference has lost, and the fusion has kept
// most of it. Removing the halo must not flatten that texture along with it, not even below
// brighter highlights, where the two skies differ and the share of the dark frame falls with the
// level.
TEST_F(Dehalo, KeepsTheTextureOfARecoveredSkyWhileRemovingItsHalo) {
  constexpr double kTexture = 4, kKeptByFusion = 0.8;
  const cv::Rect brightest(0, 0, 160, 3);  // the top 1 % of the dark frame, when it is there
  const cv::Rect open_sky(0, 8, 160, 40);  // away from the halo
  cv::Mat1f texture(kSize, 0.0f);
  for (int x = 0; x < kSize.width; ++x) texture.col(x) = kTexture * std::sin(x * CV_PI / 3);
  // Half the peak-to-peak swing of the sky's columns, away from the halo.
  const auto swing = [&](const cv::Mat& levels) {
    cv::Mat columns;
    cv::reduce(levels(open_sky), columns, 0, cv::REDUCE_AVG, CV_32F);
    double low, high;
    cv::minMaxLoc(columns, &low, &high);
    return (high - low) / 2;
  };
  using Step = std::function<void()>;
  const Step v1 = [&] { dehalo_v1(fused, dark, dark_small, ClImage(flat(255))); };
  const Step v2 = [&] { dehalo_v2(fused, dark, dark_small, ClImage(flat(255)), 0); };
  const Step v3 = [&] { dehalo_v3(fused, dark, dark_small); };
  const struct {
    const char* name;
    Step step;
    int dark_sky, fused_sky;
    bool below_brighter;
  } cases[] = {
      {"v1", v1, 180, 210, false},
      {"v2", v2, 180, 210, false},
      {"v3", v3, 180, 210, false},
      {"front", [&] { front(""); }, 180, 210, false},
      {"front, of surfaces", [&] { front("", 0, ShareLevel::kOfSurface); }, 180, 210, false},
      {"v1, below brighter highlights", v1, 170, 220, true},
      {"v2, below brighter highlights", v2, 170, 220, true},
      {"v3, below brighter highlights", v3, 170, 220, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    cv::Mat1f scene(kSize, 20), levels(kSize, 70);
    scene(kSky) = c.dark_sky + texture(kSky);
    levels(kSky) = c.fused_sky + kKeptByFusion * texture(kSky);
    levels(kHalo) -= kHaloDepth;
    if (c.below_brighter) {
      scene(brightest) = 215;
      levels(brightest) = 245;
    }
    cv::Mat exposure;
    scene.convertTo(exposure, CV_8U);
    dark = ClImage(exposure);
    dark_small = resampled(exposure, kSize / 2);
    fused = test::upload_as(levels, kHalf);
    c.step();
    const cv::Mat result = fused.to_mat();
    EXPECT_GE(swing(result), kKeptByFusion * kTexture - 0.5) << "texture flattened";
    // Below brighter highlights the dark frame's share is too small to take the whole halo.
    if (c.below_brighter) continue;
    const double sky = cv::mean(result(open_sky))[0];
    EXPECT_LT(std::abs(sky - cv::mean(result(kHalo))[0]), 0.3 * kHaloDepth) << "halo left";
  }
}

// A sky that only the exposure holds, which the fusion has lifted by 6 levels, over a room that it
// has lifted by 50, and a lamp that both show nearly white, so that the distance is measured over
// all that the exposure carries: 27 levels. Shifted up by that, the exposure must not lift the sky,
// which has no halo; it came out 21 levels brighter.
TEST_F(Dehalo, LiftsNoBroadToneThatTheFusionLiftedLessThanTheExposureAsAWhole) {
  constexpr int kSkyLevel = 190, kSkyRise = 6;
  const cv::Rect lamp(72, 100, 16, 16);
  const cv::Rect inner_sky(0, 0, 160, 48);
  cv::Mat exposure(kSize, CV_8UC1, 20), levels(kSize, CV_8UC1, 70);
  exposure(kSky) = kSkyLevel;
  levels(kSky) = kSkyLevel + kSkyRise;
  exposure(lamp) = 248;
  levels(lamp) = 255;
  for (const ShareLevel share_level : {ShareLevel::kOfPixel, ShareLevel::kOfSurface}) {
    SCOPED_TRACE(share_level == ShareLevel::kOfSurface ? "of surface" : "of pixel");
    fused = test::upload_as(levels, kHalf);
    const test::ScopedTuning tuning("dehalo: {}");
    dehalo_front(fused, ClImage(exposure), resampled(exposure, kSize / 2), ClImage(flat(0)),
                 test::upload_as(cv::Mat1f(kSize, 1.0f), kHalf), tuning_config(), share_level,
                 BroadTones::kHeld);
    const cv::Mat result = fused.to_mat();
    EXPECT_NEAR(cv::mean(result(inner_sky))[0], kSkyLevel + kSkyRise, 0.5);
    EXPECT_NEAR(cv::mean(result(lamp))[0], 255, 0.5) << "the lamp has changed";
  }
}

// A grained wall below the highlights, which the earlier image shows 15 levels darker. The share
// that it takes of that image falls with the level, so read pixel by pixel it would darken the
// bright grains more than the dark ones; read from the wall's light, it darkens all alike.
TEST_F(Dehalo, DarkensAGrainedWallEvenlyWhenTheShareFollowsItsSurface) {
  constexpr int kGrain = 10, kWallLevel = 200, kEarlierDarker = 15, kRise = 30;
  const cv::Rect wall(0, 64, 160, 64);
  cv::Mat grains(kSize, CV_8UC1);
  for (int y = 0; y < kSize.height; ++y) {
    for (int x = 0; x < kSize.width; ++x)
      grains.at<uchar>(y, x) = ((x / 2 + y / 2) % 2) * 2 * kGrain;
  }
  cv::Mat levels(kSize, CV_8UC1, 230), earlier(kSize, CV_8UC1, 230 - kRise);
  levels(wall) = kWallLevel - kGrain + grains(wall);
  earlier(wall) = kWallLevel - kGrain - kRise - kEarlierDarker + grains(wall);
  cv::Mat locator(kSize / 2, CV_8UC1, 250);
  locator(cv::Rect(0, 32, 80, 32)) = 120;
  const auto swing = [&](const cv::Mat& result) {
    const cv::Mat bright = grains(wall) > 0;
    return cv::mean(result(wall), bright)[0] - cv::mean(result(wall), ~bright)[0];
  };
  for (const ShareLevel share_level : {ShareLevel::kOfSurface, ShareLevel::kOfPixel}) {
    SCOPED_TRACE(share_level == ShareLevel::kOfSurface ? "of surface" : "of pixel");
    fused = test::upload_as(levels, kHalf);
    const test::ScopedTuning tuning("dehalo: {}");
    dehalo_front(fused, ClImage(earlier), locator, ClImage(flat(0)),
                 test::upload_as(flat(0), kHalf), tuning_config(), share_level);
    const cv::Mat result = fused.to_mat();
    EXPECT_LT(cv::mean(result(wall))[0], kWallLevel - 4) << "the wall was not corrected";
    if (share_level == ShareLevel::kOfSurface) {
      EXPECT_NEAR(swing(result), 2 * kGrain, 1) << "the grain was flattened";
    } else {
      EXPECT_LT(swing(result), 2 * kGrain - 2) << "a pyramid level reads its own pixels";
    }
  }
}

}  // namespace
}  // namespace qohdr

#include <opencv2/imgproc.hpp>

#include "gpu/ops/dehalo.h"
#include "gpu/ops/detail_decay.h"
#include "gpu/ops/exposure_mix.h"
#include "gpu/ops/pyramid.h"
#include "gpu/ops/tone_curve.h"
#include "image/smooth_ramp.h"
#include "tests/gpu/fusion_inputs.h"

namespace qohdr::test {
namespace {

using LevelShapingTest = GpuTest;

constexpr ToneCurveShape kShoulder = {.a = 0.1f, .b = 2, .g1 = 0.01f, .g2 = 0.1f};

cv::Mat row(const std::vector<float>& values) { return cv::Mat(values, true).reshape(1, 1); }
ClImage half_row(const std::vector<float>& values) { return upload_as(row(values), kHalf); }
ClImage byte_row(const std::vector<float>& values) { return upload_as(row(values), CV_8U); }

TEST_F(LevelShapingTest, DecayTakesBackOnlyWhatUndershootsADarkReference) {
  // A halo; detail that stays above the reference; positive detail; a bright reference.
  ClImage detail = half_row({-30, -10, 10, -30});
  ocl_decay_laplace_detail(half_row({20, 40, 0, 90}), detail, byte_row({10, 10, 20, 80}), 0.25f, 1,
                           48);
  EXPECT_TRUE(matches(detail, row({5, 30, 10, 60})));
}

TEST_F(LevelShapingTest, TheCpuCollapseDampsDetailTowardsWhiteAndBlack) {
  const struct {
    float coarse, detail, expected;
  } cases[] = {{190, 10, 197.1875f}, {210, -10, 197.1875f}, {80, 10, 90}, {28, -10, 20.5f}};
  for (const auto& [coarse, detail, expected] : cases) {
    const SharedImages pyr = {std::make_shared<ClImage>(flat_half({8, 8}, 1)),
                              std::make_shared<ClImage>(flat_half({4, 4}, detail)),
                              std::make_shared<ClImage>(flat_half({2, 2}, coarse))};
    cpuMergeLaplacePyr_decay(pyr);
    EXPECT_TRUE(matches(*pyr[0], constant({8, 8}, expected + 1), 0.15)) << coarse;
  }
}

TEST_F(LevelShapingTest, TheCpuCollapseTakesASharedPyramidBackToItsMidTones) {
  // Mid-tones keep their detail, so the collapse undoes the build, empty last entry and all.
  const cv::Mat source = noise({17, 13}, CV_32F, 3, 50, 110);
  const SharedImages pyr =
      oclBuildLaplacePyr_OnLayer0(std::make_shared<ClImage>(upload_as(source, kHalf)), 3);
  ASSERT_EQ(pyr.back(), nullptr);
  cpuMergeLaplacePyr_decay(pyr);
  EXPECT_TRUE(matches(*pyr[0], source, 0.5));
}

TEST_F(LevelShapingTest, AMixTakesTheProductOfItsFactors) {
  const ClImage frame = byte_row({200, 100, 200}), ramp = table([](int i) { return i / 200.0; });
  const auto mixed = [](auto mix) {
    ClImage dst = half_row({40, 40, 100});
    mix(dst);
    return dst.to_mat();
  };
  EXPECT_TRUE(matches(mixed([&](ClImage& dst) { ocl_mix_evm(dst, frame, table(3)); }),
                      row({200, 100, 200})));
  EXPECT_TRUE(matches(mixed([&](ClImage& dst) {
                        ocl_mix_evm_mask(dst, frame, ramp, byte_row({0, 255, 51}));
                      }),
                      row({40, 70, 120}), 0.1));
  EXPECT_TRUE(matches(mixed([&](ClImage& dst) {
                        ocl_mix_ev0(dst, frame, ramp, half_row({0.5, 1, 0}));
                      }),
                      row({120, 70, 100}), 0.1));
  EXPECT_TRUE(matches(mixed([&](ClImage& dst) { ocl_mix_ev0_new(dst, frame, ramp, ramp); }),
                      row({72, 46, 150}), 0.1));
  ClImage other_size = half_row({1, 2});
  EXPECT_THROW(ocl_mix_evm(other_size, frame, ramp), cv::Exception);
}

TEST_F(LevelShapingTest, ThreeLinesMeetAtTheirNodesAndDoNotClamp) {
  ClImage level = half_row({-8, 10, 20, 60, 100, 300});
  ocl_PWL_lighten(level, {{0.5f, 0}, {2, -30}, {0.5f, 120}, 20, 100});
  EXPECT_TRUE(matches(level, row({-4, 5, 10, 90, 170, 270})));
}

// The kept shading's blur as the comment above its kernel gives it, pixel by pixel.
cv::Mat kept_shading_blur(const cv::Mat& before, const KeptShading& how) {
  const int radius = 2 * how.reach, step = how.step;
  const double space = 2.0 * how.reach * how.reach, range = 2.0 * how.edge_step * how.edge_step;
  const auto mirrored = [](int i, int size) {
    return cv::borderInterpolate(i, size, cv::BORDER_REFLECT_101);
  };
  cv::Mat blur(before.size(), CV_32F);
  blur.forEach<float>([&](float& out, const int* at) {
    const float centre = before.at<float>(at);
    double sum = 0, weights = 0;
    for (int dy = -radius; dy <= radius; dy += step) {
      const int across = static_cast<int>(std::sqrt(radius * radius - dy * dy)) / step * step;
      for (int dx = -across; dx <= across; dx += step) {
        const float b =
            before.at<float>(mirrored(at[0] + dy, before.rows), mirrored(at[1] + dx, before.cols));
        const double w =
            std::exp(-(dx * dx + dy * dy) / space - (b - centre) * (b - centre) / range);
        sum += w * b;
        weights += w;
      }
    }
    out = static_cast<float>(sum / weights);
  });
  return blur;
}

// The shading that a curve took from the bright tones comes back as the host gave it: the detail
// over OpenCV's bilateral blur, the image mirrored at its edges, in the share the curve took, less
// towards white. A shaded surface beside a white block and a dark blob, in grain, at a size that no
// span divides. The capture's blur reads every other pixel across and down, and so does the kernel.
TEST_F(LevelShapingTest, KeptShadingIsTheDetailOverAnEdgeKeepingBlur) {
  const cv::Size size(83, 61);
  cv::Mat before = noise(size, CV_32F, 5, -6, 6);
  for (int y = 0; y < size.height; ++y) {
    for (int x = 0; x < size.width; ++x) {
      const float surface = 200 + 20 * std::sin(x / 5.0f) * std::cos(y / 7.0f);
      before.at<float>(y, x) += x > 60 ? 245 : std::hypot(x - 25, y - 30) < 9 ? 120 : surface;
    }
  }
  before = upload_as(before, kHalf).to_mat();  // the levels as the GPU holds them
  const cv::Mat toned = upload_as(cv::Mat(0.8 * before + 40), kHalf).to_mat();
  const auto lost_at = [](int v) { return v < 170 ? 0.0 : std::min(0.3 + (v - 170) / 100.0, 1.0); };
  KeptShading how = {.reach = 8,
                     .step = 1,
                     .edge_step = 24,
                     .above = 175,
                     .rising = 16,
                     .white_from = 235,
                     .white_at = 250};
  const auto expected = [&](const cv::Mat& blur) {
    cv::Mat shading(size, CV_32F);
    shading.forEach<float>([&](float& out, const int* at) {
      const float v = before.at<float>(at), level = toned.at<float>(at);
      const float share = smooth_ramp(how.above, how.above + how.rising, v) *
                          static_cast<float>(lost_at(std::clamp(static_cast<int>(v), 0, 255)));
      out =
          share * (v - blur.at<float>(at)) * (1 - smooth_ramp(how.white_from, how.white_at, level));
    });
    return shading;
  };
  const auto kept = [&] {
    ClImage level = upload_as(toned, kHalf);
    ocl_keep_highlight_shading(level, upload_as(before, kHalf), table(lost_at), how);
    return cv::Mat(level.to_mat() - toned);
  };

  cv::Mat bilateral;
  cv::bilateralFilter(before, bilateral, 4 * how.reach + 1, how.edge_step, how.reach);
  const cv::Mat every_pixel = kept();
  EXPECT_TRUE(matches(every_pixel, expected(bilateral), 0.3));
  EXPECT_GT(cv::norm(every_pixel, cv::NORM_INF), 5);  // there was shading to keep

  how.step = 2;
  const cv::Mat every_other = kept();
  EXPECT_TRUE(matches(every_other, expected(kept_shading_blur(before, how)), 0.3));
  EXPECT_LT(cv::norm(every_other, every_pixel, cv::NORM_L1) / every_pixel.total(), 0.25);

  ClImage other_size = flat_half({8, 8}, 200);
  EXPECT_THROW(
      ocl_keep_highlight_shading(other_size, upload_as(before, kHalf), table(lost_at), how),
      cv::Exception);
}

TEST_F(LevelShapingTest, TheToneCurveBendsAroundItsNodeAndStaysInItsTable) {
  const std::vector<float> levels = {-50, 0, 100.5, 210, 250, 299, 5000};
  ClImage pushed = half_row(levels), drawn = half_row(levels);
  Y_tone_curve(pushed, 300, 210, ToneCurveMode::kS, kShoulder);
  Y_tone_curve(drawn, 300, 210, ToneCurveMode::kInverse, kShoulder);
  EXPECT_TRUE(matches(pushed, row({0, 0, 99.7, 210, 255.4, 299.4, 299.4}), 0.3));
  EXPECT_TRUE(matches(drawn, row({0, 0, 101.3, 210, 244.6, 298.6, 298.6}), 0.3));

  for (const int node : {0, 1, 2, 255, 256}) {
    EXPECT_TRUE(cv::checkRange(s_curve(256, node, kShoulder, 255), true, nullptr, 0, 256)) << node;
  }
  EXPECT_THROW(Y_tone_curve(drawn, 300, 301, ToneCurveMode::kS, kShoulder), cv::Exception);
  EXPECT_THROW(Y_tone_curve(drawn, 300, 210, ToneCurveMode::kGamma, kShoulder), cv::Exception);

  // The 8-bit form mirrors its two curves about the identity, and has a gamma beside them.
  const std::vector<float> bytes = {0, 40, 128, 200, 255};
  ClImage s = half_row(bytes), inverse = half_row(bytes), gamma = half_row(bytes);
  Y_adj_S_curve_new(s, 128, ToneCurveMode::kS, kShoulder);
  Y_adj_S_curve_new(inverse, 128, ToneCurveMode::kInverse, kShoulder);
  Y_adj_S_curve_new(gamma, 128, ToneCurveMode::kGamma, kShoulder);
  EXPECT_TRUE(matches(s.to_mat() + inverse.to_mat(), row(bytes) * 2, 0.2));
  EXPECT_TRUE(matches(s, row({0, 39.37f, 127.5f, 207.08f, 254.45f}), 0.3));
  EXPECT_TRUE(matches(gamma, row({0, 36.46f, 123.66f, 197.59f, 255}), 0.3));
}

TEST_F(LevelShapingTest, TheShiftedDarkFrameReplacesTrustedHighlightsOnly) {
  // A halo; the same but masked; a shadow; something dark that only the reference saw.
  const std::vector<float> fused = {250, 250, 30, 40};
  const ClImage aligned = byte_row({230, 230, 70, 230}), lut = bell(225);
  ClImage luma = byte_row(fused);
  ocl_dehalo1(luma, aligned, lut, byte_row({255, 0, 255, 255}), 225);
  EXPECT_TRUE(matches(luma, row({230, 250, 30, 40})));

  luma = byte_row(fused);
  ocl_dehalo_body(luma, aligned, lut, {}, half_row({0.5, 0, 1, 1}), 225);
  EXPECT_TRUE(matches(luma, row({240, 250, 30, 40})));

  luma = byte_row(fused);
  ocl_dehalo_front(luma, aligned, lut, byte_row({255, 0, 0, 0}), 225);
  EXPECT_TRUE(matches(luma, row({250, 230, 30, 40})));
  EXPECT_THROW(ocl_dehalo1(luma, aligned, lut, byte_row({1, 2, 3}), 225), cv::Exception);
}

TEST_F(LevelShapingTest, TheCurveFormTakesBackHalosButNotMovement) {
  const cv::Mat curve = table_of(CV_8U, [](int level) { return std::max(level - 60, 0); });
  // As expected; a bright halo; a dark one; movement; a shadow.
  ClImage luma = byte_row({200, 208, 192, 180, 78});
  ocl_dehalo2(byte_row({140, 140, 140, 250, 10}), luma, ClImage(curve), bell(120), bell(180),
              bell(220, 14), {});
  EXPECT_TRUE(matches(luma, row({200, 202.5, 198, 182, 78}), 1));
}

// The halo is measured in the dark frame's levels and taken off the fused ones. Where the curve
// between them is steep, as where the fused highlights are compressed, it must be taken off in the
// fused levels, or a ramp whose halo grows along it falls where it should rise.
TEST_F(LevelShapingTest, TheCurveFormTakesAHaloOffInTheFusedLevels) {
  const cv::Mat curve = table_of(CV_8U, [](int level) { return 3 * level - 345; });
  // A ramp in fused levels, and the dark frame, which rises a third as steeply along the curve.
  std::vector<float> fused, dark;
  for (int level = 150; level <= 170; ++level) {
    fused.push_back(level);
    dark.push_back(level - 30);
  }
  ClImage luma = byte_row(fused);
  ocl_dehalo2(byte_row(dark), luma, ClImage(curve), table(1), table(1), table(1), {});
  const cv::Mat corrected = luma.to_mat();
  for (int x = 1; x < corrected.cols; ++x) {
    EXPECT_GE(corrected.at<uchar>(x), corrected.at<uchar>(x - 1)) << x;
  }
  // Where the halo is small, the fused level is where the curve takes it to the dark frame's.
  const int middle = 7;  // fused 157, dark 127, curve[157] = 126
  EXPECT_NEAR(corrected.at<uchar>(middle), (dark[middle] + 345) / 3, 1);
}

// The curve is a table of whole levels. Where a smooth curve that lies half a level below the fused
// levels is rounded, it steps from one level below to none at one entry, and a halo read from that
// entry alone comes off a band of a smooth sky a whole level more than the band below it.
TEST_F(LevelShapingTest, TheCurveFormKeepsARampRisingWhereTheCurveRoundsUp) {
  const cv::Mat curve = table_of(CV_8U, [](int level) { return level - (level <= 200 ? 10 : 9); });
  // Two pixels of each fused level, where the dark frame lies on either side of the true curve.
  std::vector<float> fused, dark;
  for (int level = 190; level <= 210; ++level) {
    for (const int side : {0, 1}) {
      fused.push_back(level);
      dark.push_back(level - 10 + side);
    }
  }
  ClImage luma = byte_row(fused);
  ocl_dehalo2(byte_row(dark), luma, ClImage(curve), table(1), table(1), table(1), {});
  const cv::Mat corrected = luma.to_mat();
  const auto pair = [&](int x) {
    return corrected.at<uchar>(2 * x) + corrected.at<uchar>(2 * x + 1);
  };
  for (int x = 1; x < corrected.cols / 2; ++x) EXPECT_GT(pair(x), pair(x - 1)) << fused[2 * x];
}

}  // namespace
}  // namespace qohdr::test

#include "gpu/ops/weighted_add.h"

#include <opencv2/imgproc.hpp>

#include "gpu/ops/finest_level.h"
#include "gpu/ops/pyramid.h"
#include "tests/gpu/fusion_inputs.h"

namespace qohdr::test {
namespace {

constexpr int kTop = 3;
constexpr double kHalfPrecision = 0.15;

SharedImages pyramid_of(const cv::Mat& image) {
  return oclBuildGaussianPyr(make_cli_copy(image), kTop);
}

cv::Mat floats(const ClImage& image) {
  cv::Mat values;
  image.to_mat().convertTo(values, CV_32F);
  return values;
}

cv::Mat expanded(const ClImage& coarse, cv::Size dims) {
  cv::Mat fine;
  cv::pyrUp(floats(coarse), fine, dims);
  return fine;
}

cv::Mat expanded_mat(const cv::Mat& coarse, cv::Size dims) {
  cv::Mat fine;
  cv::pyrUp(coarse, fine, dims);
  return fine;
}

cv::Mat detail_of(const SharedImages& pyr, int level) {
  const cv::Mat values = floats(*pyr[level]);
  return level == kTop ? values : values - expanded(*pyr[level + 1], values.size());
}

class WeightedAddTest : public GpuTest {
 protected:
  // Mid-tones, so that no highlight is rolled off.
  static std::vector<SharedImages> distinct_frames(int count) {
    std::vector<SharedImages> pyrs;
    for (int seed = 1; seed <= count; ++seed) {
      pyrs.push_back(pyramid_of(noise(kOddSize, CV_8UC1, seed, 60, 130)));
    }
    return pyrs;
  }

  static ClImage result_at(const SharedImages& pyr, int level) {
    return poisoned(pyr[level]->dims(), kHalf);
  }
};

TEST_F(WeightedAddTest, EveryLevelIsTheNormalisedSumOfTheFramesDetail) {
  const std::vector<SharedImages> pyrs = distinct_frames(4);
  const ClImage ramp = table([](int i) { return i / 128.0; });
  const SharedImages masks = pyramid_of(noise(kOddSize, CV_8UC1, 7));
  const SharedImages masks_1 = pyramid_of(noise(kOddSize, CV_8UC1, 8));
  for (int level = 0; level <= kTop; ++level) {
    cv::Mat sum = constant(pyrs[0][level]->dims(), 0), total = sum.clone();
    for (int k = 0; k < 4; ++k) {
      cv::Mat weight = floats(*pyrs[k][level]);
      if (k < 2 && level < kTop) {
        cv::Mat trust;
        cv::pow(floats(*(k ? masks_1 : masks)[level]) / 255, 4, trust);
        weight = weight.mul(trust);
      }
      sum += weight.mul(detail_of(pyrs[k], level)) * (k == 3 && level < kTop ? 0.5 : 1);
      total += weight;
    }
    ClImage ret = result_at(pyrs[0], level);
    ocl_Laplace_weighted_add_4s_2mask(level, pyrs, masks, masks_1, ret, {ramp, ramp, ramp, ramp},
                                      0.5f);
    EXPECT_TRUE(matches(ret, sum / total, kHalfPrecision)) << "level " << level;
  }
}

TEST_F(WeightedAddTest, EachFormTakesTheFrameThatItsWeightsPick) {
  const std::vector<SharedImages> pyrs = distinct_frames(3);
  const SharedImages other = pyramid_of(noise(kOddSize, CV_8UC1, 9));
  const ClImage zero = table(0), one = table(1);
  const cv::Size dims = pyrs[0][2]->dims();
  const auto map = [&](double weight) -> SharedImages {
    return {nullptr, std::make_shared<ClImage>(flat_half(dims, weight))};
  };
  const auto expect_detail = [&](const SharedImages& pyr, int level, double gain, auto blend) {
    ClImage ret = result_at(pyr, level);
    blend(level, ret);
    return matches(ret, gain * detail_of(pyr, level), kHalfPrecision);
  };

  EXPECT_TRUE(expect_detail(pyrs[1], 2, 1, [&](int level, ClImage& ret) {
    ocl_Laplace_weighted_add_3s_1mask_uplayer(level, pyrs, ret, {one, zero, zero},
                                              {map(0), map(1), map(0)}, 1, 1, false);
  }));
  EXPECT_TRUE(expect_detail(pyrs[0], 1, 0.5, [&](int level, ClImage& ret) {
    ocl_Laplace_weighted_add_3s_1mask(level, pyrs, {}, ret, {one, zero, zero}, 1, 0.5f);
  }));
  EXPECT_TRUE(expect_detail(other, 1, 1, [&](int level, ClImage& ret) {
    ocl_Laplace_weighted_add_4s_1mask_ev6(level, pyrs, other[0], {}, ret, {zero, zero, one}, 1);
  }));
  EXPECT_TRUE(expect_detail(pyrs[0], 1, 0.5, [&](int level, ClImage& ret) {
    ocl_Laplace_weighted_add_2s(level, pyrs[0], pyrs[1], ret, one, zero, false, 0.5f);
  }));
  for (int k = 0; k < 3; ++k) {
    EXPECT_TRUE(expect_detail(pyrs[k], 0, 1,
                              [&](int level, ClImage& ret) {
                                ocl_Laplace_weighted_add_3s_front(
                                    level, pyrs, pyrs[2], pyrs[2], ret, {one, one, one},
                                    k >= 1 ? one : zero, k == 2 ? one : zero, 1);
                              }))
        << "frame " << k;
  }
}

// The front camera's reference comes to its two finest levels lifted, with its detail damped by
// the square root of 1 / the lift, and is weighed by its level as it came. Where the lift carries
// it to white, the lifted frame is flat, and the level takes the texture of the reference as it
// came, brought to the lift, unless that reference is itself poorly exposed there.
TEST_F(WeightedAddTest, TheFrontCamerasLiftedReferenceIsWeighedAndTexturedAsItCame) {
  const ClImage zero = table(0), one = table(1), faint = table(0.0001);
  const ClImage below_200 = table([](int i) { return i <= 200 ? 1 : 0; });
  const std::vector<SharedImages> darker = distinct_frames(2);
  enum Source { kDarker, kLifted, kAsCame };
  struct Case {
    double lift;
    int lowest, highest;  // the reference's levels as it came
    Source source;        // where the level's detail comes from
  };
  const Case cases[] = {{1.5, 125, 150, kLifted},
                        {1, 110, 140, kLifted},
                        {1.5, 170, 195, kAsCame},  // lifted to white
                        {1.5, 210, 230, kDarker}};
  for (const Case& c : cases) {
    const cv::Mat came = noise(kOddSize, CV_8UC1, 5, c.lowest, c.highest);
    cv::Mat lifted;
    came.convertTo(lifted, CV_8U, c.lift);
    const std::vector<SharedImages> pyrs = {darker[0], darker[1], pyramid_of(lifted)};
    const SharedImages reference = pyramid_of(came);
    const float scale = static_cast<float>(std::sqrt(1 / c.lift));
    for (int level = 0; level <= 1; ++level) {
      ClImage ret = result_at(pyrs[0], level);
      ocl_Laplace_weighted_add_3s_front(level, pyrs, reference, reference, ret,
                                        {zero, faint, below_200}, one, below_200, scale);
      const cv::Mat expected = c.source == kDarker   ? detail_of(pyrs[1], level)
                               : c.source == kLifted ? scale * detail_of(pyrs[2], level)
                                                     : detail_of(reference, level) / scale;
      EXPECT_TRUE(matches(ret, expected, kHalfPrecision))
          << "lift " << c.lift << ", levels " << c.lowest << " to " << c.highest << ", level "
          << level;
    }
  }
}

// A dark pole in a sky, in three exposures: the bright frame shows the pole well and clips the sky.
// The weight maps are drawn from the frames' pixels at the eighth-size level and blurred up, and
// the fused pyramid is collapsed as it is. The blurred maps lend the bright frame weight beside the
// pole, and its coarse levels lift the sky there above the sky further out. Weighed by their own
// levels too, the frames leave the sky there much nearer the sky further out.
TEST_F(WeightedAddTest, WeightMapsWeighedByTheFramesOwnLevelsTooDrawLessHaloBesideADarkEdge) {
  constexpr int kLevels = 8, kMapLevel = 3, kPole = 500, kWidth = 32;
  const cv::Size dims(1024, 320);
  const double sky[] = {200, 250, 255}, pole[] = {10, 40, 110};
  const auto curve = [](double centre, int side) {  // side: 1 flat above the centre, -1 below
    return [=](int i) {
      return side * (i - centre) > 0 ? 1 : std::exp(-(i - centre) * (i - centre) / 2592);
    };
  };
  const std::function<double(int)> curves[] = {curve(148, 1), curve(128, 0), curve(108, -1)};
  std::vector<SharedImages> pyrs;
  std::vector<cv::Mat> maps;
  cv::Mat total = constant(dims / (1 << kMapLevel), 0);
  for (int k = 0; k < 3; ++k) {
    cv::Mat frame(dims, CV_8UC1, cv::Scalar(sky[k]));
    frame.colRange(kPole, kPole + kWidth) = pole[k];
    pyrs.push_back(oclBuildGaussianPyr(make_cli_copy(frame), kLevels));
    cv::Mat map = constant(total.size(), 0);
    for (int y = 0; y < map.rows; ++y) {
      for (int x = 0; x < map.cols; ++x) {
        map.at<float>(y, x) = static_cast<float>(
            curves[k](frame.at<uchar>((y << kMapLevel) + 1, (x << kMapLevel) + 1)) + 1e-4);
      }
    }
    total += map;
    maps.push_back(map);
  }
  std::vector<SharedImages> weights(3);
  for (int k = 0; k < 3; ++k) {
    cv::Mat map = maps[k] / total;
    for (int level = kMapLevel; level <= kLevels; ++level) {
      weights[k].push_back(std::make_shared<ClImage>(upload_as(map, kHalf)));
      cv::pyrDown(map, map);
    }
  }
  const ClImage tables[] = {table(curves[0]), table(curves[1]), table(curves[2])};
  const Tables luts = {tables[0], tables[1], tables[2]};
  const auto halo = [&](bool by_own_level) {
    cv::Mat fused;
    for (int level = kLevels; level >= 0; --level) {
      ClImage ret = result_at(pyrs[0], level);
      if (level < kMapLevel) {
        ocl_Laplace_weighted_add_3s_1mask(level, pyrs, {}, ret, luts, 1, 1);
      } else {
        ocl_Laplace_weighted_add_3s_1mask_uplayer(level, pyrs, ret, luts, weights, kMapLevel, 1,
                                                  by_own_level);
      }
      fused = fused.empty() ? floats(ret) : floats(ret) + expanded_mat(fused, ret.dims());
    }
    const auto band = [&](int from, int to) {
      return (cv::mean(fused(cv::Rect(kPole + kWidth + from, 80, to - from, 160)))[0] +
              cv::mean(fused(cv::Rect(kPole - to, 80, to - from, 160)))[0]) /
             2;
    };
    EXPECT_NEAR(band(200, 260), sky[0], 3) << by_own_level;  // the far sky is the dark frame's
    return band(4, 20) - band(45, 60);
  };
  const double drawn = halo(false);
  EXPECT_GT(drawn, 3);  // what the maps alone draw
  EXPECT_LT(halo(true), 0.8 * drawn);
}

TEST_F(WeightedAddTest, MultiplyAddAccumulatesOneFramesDetail) {
  for (const int depth : {CV_8U, kHalf}) {
    const SharedImages pyr = oclBuildGaussianPyr(
        std::make_shared<ClImage>(upload_as(noise(kOddSize, CV_8UC1), depth)), kTop);
    for (const int level : {0, kTop}) {
      const cv::Size dims = pyr[level]->dims();
      ClImage ret = flat_half(dims, 10);
      ocl_Laplace_mad(pyr[level + 1], pyr[level], flat_half(dims, 0.25), ret, 2);
      ocl_Laplace_mad_rbl(pyr[level + 1], pyr[level], *flat(dims, 64),
                          table([](int i) { return i / 256.0; }), flat_half(dims, 1), ret, 1);
      EXPECT_TRUE(matches(ret, 10 + 0.75 * detail_of(pyr, level), 2 * kHalfPrecision));
    }
  }
}

// The second phase adds the fused luma's detail twice, by two weights, in one launch: its sums must
// round as those of the two launches, which store each in half precision.
TEST_F(WeightedAddTest, OneDetailAddedByTwoWeightsRoundsAsTwoMultiplyAddsDo) {
  const ClImage lut = table([](int i) { return i / 256.0; });
  for (const int depth : {CV_8U, kHalf}) {
    const SharedImages pyr = oclBuildGaussianPyr(
        std::make_shared<ClImage>(upload_as(noise(kOddSize, CV_8UC1), depth)), kTop);
    for (const int level : {0, kTop}) {
      const cv::Size dims = pyr[level]->dims();
      const ClImage src_y(noise(dims, CV_8UC1, 2));
      const ClImage weight = upload_as(noise(dims, CV_32F, 3, 0, 1), kHalf);
      const ClImage plain_weight = upload_as(noise(dims, CV_32F, 4, 0, 1), kHalf);
      const cv::Mat start = noise(dims, CV_32F, 5, -50, 50);
      ClImage two_calls = upload_as(start, kHalf), one_call = upload_as(start, kHalf);
      ocl_Laplace_mad_rbl(pyr[level + 1], pyr[level], src_y, lut, weight, two_calls, 3);
      ocl_Laplace_mad(pyr[level + 1], pyr[level], plain_weight, two_calls, 3);
      ocl_Laplace_mad_rbl_and_mad(pyr[level + 1], pyr[level], src_y, lut, weight, plain_weight,
                                  one_call, 3);
      EXPECT_TRUE(matches(one_call, two_calls.to_mat())) << "depth " << depth << " level " << level;
    }
  }
}

TEST_F(WeightedAddTest, EqualFramesComeOutUnchangedWhateverTheTables) {
  const cv::Mat picture = noise(kOddSize, CV_8UC1);
  const SharedImages pyr = pyramid_of(picture);
  const ClImage half_size = upload_as(pyr[1]->to_mat(), kHalf);
  const ClImage zero = table(0), narrow = bell(128, 10), one = table(1);

  ClImage mask(noise(kOddSize, CV_8UC1, 2));
  ocl_PyrUp_add_laplace_ev6(half_size, {pyr, pyr, pyr, {}}, pyr[0], mask, mask,
                            {zero, narrow, zero, narrow}, 1, 1);
  EXPECT_TRUE(matches(mask, picture));

  ClImage dst = poisoned(kOddSize, CV_8UC1);
  ocl_PyrUp_add_laplace_2frame(half_size, pyr, pyr, dst, narrow, zero, true, 1, 1);
  EXPECT_TRUE(matches(dst, picture));

  ClImage dilated(picture);
  ocl_PyrUp_add_laplace_ll(half_size, {pyr, pyr, pyr}, dilated, one, {narrow, zero, one}, 1, 1, 0,
                           0);
  EXPECT_TRUE(matches(dilated, picture));
}

TEST_F(WeightedAddTest, TheLowLightStepTakesTheDarkFrameBesideLightsAndAppliesItsLine) {
  const std::vector<SharedImages> pyrs = distinct_frames(3);
  const ClImage little = table(1e-4), one = table(1), zero = table(0);
  const ClImage below_lights = table([](int i) { return i < 205; });
  for (const auto& [dilated, source] : {std::pair{100, 1}, {250, 0}}) {
    ClImage luma(cv::Mat(kOddSize, CV_8UC1, cv::Scalar(dilated)));
    ocl_PyrUp_add_laplace_ll(flat_half(pyrs[0][1]->dims(), 100), pyrs, luma, below_lights,
                             {little, one, zero}, 1, 1, 0.25f, -10);
    EXPECT_TRUE(matches(luma, 1.25 * (100 + detail_of(pyrs[source], 0)) - 10, 0.55)) << dilated;
  }
}

TEST_F(WeightedAddTest, TheBoostSharpensEdgesButNotNoise) {
  const ClImage one = table(1);
  const auto gain_on = [&](double amplitude) {
    const SharedImages pyr =
        pyramid_of(noise(kOddSize, CV_8UC1, 1, 100 - amplitude, 101 + amplitude));
    ClImage luma(cv::Mat(kOddSize, CV_8UC1, cv::Scalar(255)));
    ocl_PyrUp_add_laplace(upload_as(pyr[1]->to_mat(), kHalf), {pyr, pyr, pyr}, luma,
                          {one, one, one}, 1, 1.5f, 1);
    return cv::norm(floats(luma) - expanded(*pyr[1], kOddSize)) / cv::norm(detail_of(pyr, 0));
  };
  EXPECT_NEAR(gain_on(30), 1.5, 0.03);
  EXPECT_NEAR(gain_on(1), 1, 0.03);
}

TEST_F(WeightedAddTest, WhatOvershootsRollsOffJustBelowWhiteWhereAFrameShowsDetail) {
  const ClImage one = table(1);
  const auto finished = [&](int dark_level, int bright_level, int fused) {
    const SharedImages dark = pyramid_of(cv::Mat(kOddSize, CV_8UC1, cv::Scalar(dark_level)));
    const SharedImages bright = pyramid_of(cv::Mat(kOddSize, CV_8UC1, cv::Scalar(bright_level)));
    ClImage luma(cv::Mat(kOddSize, CV_8UC1, cv::Scalar(255)));
    ocl_PyrUp_add_laplace(flat_half(dark[1]->dims(), fused), {dark, bright, bright}, luma,
                          {one, one, one}, 1, 1, 1);
    return int{luma.to_mat().at<uchar>(5, 5)};
  };
  // What the dark frame shows a little below white is left as it is, not bent towards grey.
  EXPECT_EQ(finished(180, 255, 170), 170);
  EXPECT_EQ(finished(180, 255, 236), 236);
  EXPECT_GE(finished(180, 255, 248) - finished(180, 255, 240), 7);
  // Nearer white and beyond, values keep their order and stay short of white.
  EXPECT_GT(finished(180, 255, 290), finished(180, 255, 246));
  EXPECT_GT(finished(180, 255, 246), finished(180, 255, 242));
  EXPECT_LT(finished(180, 255, 400), 252);
  EXPECT_GT(finished(246, 255, 400), finished(180, 255, 400));
  EXPECT_EQ(finished(255, 255, 400), 255);

  EXPECT_EQ(finished(0, 30, 40), 40);
  EXPECT_GT(finished(0, 30, -40), finished(0, 15, -40) + 2);
  EXPECT_EQ(finished(0, 0, -40), 0);
}

TEST_F(WeightedAddTest, TheSecondPhaseNeitherClipsNorCrushesWhatTheFirstKept) {
  const ClImage one = table(1);
  // A lift well short of white keeps its value, and so the detail that rides on it.
  const struct {
    int first, second, expected;
  } cases[] = {{215, 290, 254}, {200, 240, 240}, {40, -20, 32}, {128, 130, 130}};
  for (const auto& [first, second, expected] : cases) {
    const SharedImages pyr = pyramid_of(cv::Mat(kOddSize, CV_8UC1, cv::Scalar(first)));
    ocl_PyrUp_add_laplace_2frame(flat_half(pyr[1]->dims(), second), pyr, pyr, *pyr[0], one, one,
                                 true, 1, 1);
    EXPECT_TRUE(matches(*pyr[0], constant(kOddSize, expected))) << first;
  }
}

// A white patch of a first phase whose texture a darker frame held, beside a mid-tone, lifted
// by the second phase to above white. The reference is clipped over the patch and shows nothing.
TEST_F(WeightedAddTest, TheSecondPhaseLeavesATexturedWhiteRoomForItsTexture) {
  constexpr int kLift = 12;
  const cv::Size dims(128, 64);
  const cv::Rect patch(8, 8, 48, 48), inside(16, 16, 32, 32), away(96, 0, 32, 64);
  const ClImage one = table(1), zero = table(0);
  const struct {
    const char* name;
    cv::Mat white;
  } cases[] = {{"textured white", noise(patch.size(), CV_8UC1, 3, 238, 252)},
               {"clipped light", cv::Mat(patch.size(), CV_8UC1, cv::Scalar(255))}};
  for (const auto& [name, white] : cases) {
    cv::Mat first = noise(dims, CV_8UC1, 4, 110, 130);
    white.copyTo(first(patch));
    cv::Mat reference(dims, CV_8UC1, cv::Scalar(200));
    reference(patch).setTo(255);
    const SharedImages fused = pyramid_of(first), ev0 = pyramid_of(reference);
    const ClImage lifted = upload_as(floats(*fused[1]) + kLift, kHalf);
    ClImage dst = poisoned(dims, CV_8UC1);
    ocl_PyrUp_add_laplace_2frame(lifted, fused, ev0, dst, zero, one, true, 1, 1);

    const cv::Mat result = floats(dst), wanted = floats(ClImage(first)) + kLift;
    // Away from the white, the lift and the detail come through unchanged.
    EXPECT_TRUE(matches(result(away), wanted(away), 1)) << name;
    cv::Scalar mean, texture, wanted_mean, wanted_texture;
    cv::meanStdDev(result(inside), mean, texture);
    cv::meanStdDev(wanted(inside), wanted_mean, wanted_texture);
    if (white.at<uchar>(0, 0) == 255) {
      EXPECT_TRUE(matches(result(inside), constant(inside.size(), 255))) << name;
    } else {
      // The base comes down under the white, and the texture rides on it short of white.
      double highest = 0;
      cv::minMaxLoc(result(inside), nullptr, &highest);
      EXPECT_LT(highest, 252) << name;
      EXPECT_GT(texture[0], 0.8 * wanted_texture[0]) << name;
      const cv::Mat centred = result(inside) - mean, wanted_centred = wanted(inside) - wanted_mean;
      EXPECT_GT(centred.dot(wanted_centred) / wanted_centred.dot(wanted_centred), 0.8) << name;
    }
  }
}

TEST_F(WeightedAddTest, RefusesWhatItCannotBlend) {
  const ClImage one = table(1);
  const std::vector<SharedImages> two = distinct_frames(2), three = distinct_frames(3);
  ClImage ret = result_at(two[0], 1);
  ClImage luma(kOddSize, CV_8UC1);
  EXPECT_THROW(ocl_Laplace_weighted_add_4s(1, two, ret, {one, one}, 1), cv::Exception);
  EXPECT_THROW(ocl_PyrUp_add_laplace_ev6(ret, two, two[1][0], luma, luma, {one, one}, 1, 1),
               cv::Exception);
  EXPECT_THROW(ocl_Laplace_weighted_add_4s(0, three, ret, {one, one, one}, 1), cv::Exception);
  EXPECT_THROW(ocl_Laplace_weighted_add_4s_uplayer(1, three, ret, {one, one, one}, {{}, {}, {}}, 3,
                                                   1, false),
               cv::Exception);
  EXPECT_FALSE(
      ocl_Laplace_weighted_add_4s_1mask_ev6(2, three, three[2][0], {}, ret, {one, one, one}, 1));
}

}  // namespace
}  // namespace qohdr::test

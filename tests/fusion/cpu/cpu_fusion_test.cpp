/*
 * Runs the CPU fusion on small synthetic images, from pyramids and frame weights to recovered
 * bytes and the gain curves of 16-bit detail. Luma sums hold a level less 128, times kLevelStep,
 * so recovery has to add the 128 back. Most expected values are exact results of small sums, and
 * tolerances cover rounding.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "fusion/cpu/detail_gain.h"
#include "fusion/cpu/exposure_fusion.h"
#include "neon/nv12.h"
#include "tests/neon/images.h"
#include "tests/support/refusal.h"
#include "tests/support/settings.h"

namespace qohdr::test {
namespace {

TEST(MatPyramid, CollapsesToItsSource) {
  for (const int type : {CV_32FC1, CV_32FC2}) {
    const cv::Mat src = noise({45, 27}, type);
    MatPyramid pyr;
    // Four halvings that round up take 45 by 27 through 23x14, 12x7 and 6x4 to the 3x2 base.
    _laplacianPyramid(src, 4, pyr.all);
    ASSERT_EQ(pyr.all.back().size(), cv::Size(3, 2));
    EXPECT_NEAR(cv::mean(pyr.all[0])[0], 0, 1);
    _recover(pyr, false, kNoDetailLevel);
    EXPECT_TRUE(matches(pyr.all[0], src, 1e-3));
  }
  MatPyramid bytes{{cv::Mat1b(4, 4)}};
  expect_refusals({{"src.depth() == 1", [&] { _laplacianPyramid(cv::Mat1b(4, 4), 1, bytes.all); }},
                   {"channel == 1", [&] { _laplacianPyramid(cv::Mat3f(4, 4), 1, bytes.all); }},
                   {"src.channels()", [&] { _gaussianPyramid(cv::Mat2f(4, 4), 1, bytes.all); }},
                   {"pyr.all[0].depth()", [&] { _recover(bytes, false, 0); }}});
}

TEST(MatPyramid, EqualizesTheChosenBaseButNotItsOvershootAndDumpsEachStep) {
  const ScopedDeviceRoot device;
  const std::filesystem::path dump = device.path("/tmp/hdr/lvl.1.recover.y.bmp");
  for (const int depth : {CV_16S, CV_32F}) {
    cv::Mat base(4, 16, depth, cv::Scalar((60 - 128) * kLevelStep));
    // 9000 lies above the 8128 that stands for level 255. Equalizing must lift the left half from
    // 60 but leave this half alone, so column 31 ends as 9000 plus the one level of detail from
    // the finer image.
    base.colRange(8, 16) = 9000;
    MatPyramid pyr{{cv::Mat(8, 32, depth, cv::Scalar(kLevelStep)), base}};
    _recover(pyr, true, 0);
    const cv::Mat1f result = pyr.all[0];
    EXPECT_GT(result(4, 0), (70 - 128) * kLevelStep);
    EXPECT_LE(result(4, 0), (81 - 128) * kLevelStep);
    EXPECT_EQ(result(4, 31), 9000 + kLevelStep);
  }
  EXPECT_TRUE(std::filesystem::exists(dump));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dump.parent_path()), {}), 2);
}

TEST(CpuFusion, WeightsAreTheTablesSharesAndEqualWhereThoseAreZero) {
  const cv::Mat lut = table_of(CV_32F, [](int level) { return level; });
  cv::Mat1b frame(3, 7, 10);
  frame(0, 1) = frame(2, 6) = 0;
  // No share can be -1, so it marks pixels not yet written. The ranges count pixels across rows:
  // {0, 10} stops inside the second row and leaves 11 of 21 untouched. At level 10 the tables give
  // 10, 10 and 30, the last frame alone using the second table, hence shares of 0.2, 0.2 and 0.6.
  std::vector<cv::Mat> weights = {cv::Mat1f(3, 7, -1), cv::Mat1f(3, 7, -1), cv::Mat1f(3, 7, -1)};
  calc_lut_weights({frame, frame, frame}, lut, lut * 3, {0, 10}, weights);
  EXPECT_EQ(cv::countNonZero(weights[0] == -1), 11);
  calc_lut_weights({frame, frame, frame}, lut, lut * 3, {10, 21}, weights);
  for (int i = 0; i < 3; ++i) {
    cv::Mat1f expected(3, 7, i == 2 ? 0.6f : 0.2f);
    expected.setTo(1.0 / 3, frame == 0);
    EXPECT_TRUE(matches(weights[i], expected, 1.0 / 256));
  }
}

TEST(CpuFusion, FramesAddedAtOnceComeOutAsTheirWeightedMean) {
  const cv::Size size(52, 36);
  const cv::Mat luma = noise(size, CV_8U, 1, 60, 160),
                chroma = noise(size / 2, CV_8UC2, 2, 60, 160);
  FusionSums sums(size, 3, 4);
  const auto add = [&](int offset, int share) {
    cv::Mat weight(size, CV_8SC1, cv::Scalar(share));
    accumulate_frame_pyramids(join_nv12(luma + offset, chroma - cv::Scalar(offset, 0)), weight,
                              sums);
    // The call takes the weight over and leaves the caller's matrix empty, so each frame needs its
    // own.
    EXPECT_TRUE(weight.empty());
  };
  std::thread other(add, 40, 16);
  add(0, 48);
  // Both frames must be in the sums before they are read. Shares of 48 and 16 make 64, so an
  // offset of 40 on the second frame moves the mean by 40 * 16 / 64 = 10.
  other.join();
  EXPECT_TRUE(matches(recover_fused_y(sums.sum_y, nullptr), luma + 10, 2));
  EXPECT_TRUE(matches(recover_fused_uv(sums.sum_u, sums.sum_v), chroma - cv::Scalar(10, 0)));
}

TEST(CpuFusion, TheLumaIsRoundedDownAndEitherSuppressedOrEqualized) {
  // Dividing by 64 rounds towards minus infinity before 128 is added: -1 and -64 both give 127,
  // and -65 gives 126.
  MatPyramid values{{cv::Mat1s({0, 8128, 9000, -1, -64, -65, -8192, -9000})}};
  EXPECT_TRUE(
      matches(recover_fused_y(values, nullptr), cv::Mat1b({128, 255, 255, 127, 127, 126, 0, 0})));

  const OverExposure lamp{cv::Mat1f(32, 32, 1), {{{4, 4}, {4, 5}}}};
  const auto recover = [](const OverExposure* over_exposure) -> cv::Mat1b {
    FusionSums sums({32, 32}, 4, 0);
    sums.sum_y.all[4] = (55 - 128) * kLevelStep;
    sums.sum_y.all[0].at<int16_t>(4, 4) = 400 * kLevelStep;
    sums.sum_y.all[0].at<int16_t>(4, 5) = 200 * kLevelStep;
    return recover_fused_y(sums.sum_y, over_exposure);
  };
  // On the base of 55, a detail of 400 would reach 455. Both details are halved alike, giving 55 +
  // 200 = 255 and 55 + 100 = 155, and the pixel beside them stays at 55. Without the lamp that
  // same pixel is equalized upwards instead.
  EXPECT_TRUE(matches(recover(&lamp)(cv::Rect(3, 4, 3, 1)), cv::Mat1b({1, 3}, {55, 255, 155})));
  EXPECT_GT(recover(nullptr)(4, 3), 65);
}

TEST(CpuFusion, TheWeightRateFollowsTheHistogram) {
  const struct {
    int dark_percent, bright_percent, rest;
    float rate;
  } cases[] = {{0, 100, 0, 0.25f}, {100, 0, 0, 6},      {0, 0, 128, 3},
               {15, 0, 200, 1},    {4, 11, 128, 0.25f}, {6, 11, 128, 3}};
  for (const auto& c : cases) {
    // With 100 pixels, the counts are percentages. In the last two cases, going from 4 to 6 dark
    // pixels beside 11 bright ones moves the rate from 0.25 to 3.
    cv::Mat1b img(1, 100, c.rest);
    std::fill_n(img.begin(), c.dark_percent, 10);
    std::fill_n(img.begin() + c.dark_percent, c.bright_percent, 250);
    EXPECT_EQ(calc_weight_rate(img), c.rate) << c.dark_percent << " " << c.bright_percent;
  }
  EXPECT_THROW(calc_weight_rate({}), cv::Exception);
}

TEST(DetailGain, EachStepFollowsItsCurveAndSaturates) {
  const auto limited = [](float gain) {
    // The gain is captured by value because the returned step outlives this call.
    return [=](cv::Mat& img) { limited_gain_16S(img, gain, 4); };
  };
  const struct {
    std::function<void(cv::Mat&)> step;
    // The first step adds at most 128 here, so 1000 gives 1128 and not 1500, and its halves round
    // up: 4.5 to 5, -4.5 to -4. Some curves differ by sign: the last turns 701 into 1051 but -701
    // into -1752.
    std::vector<std::pair<int16_t, int16_t>> points;
  } cases[] = {
      {limited(1.5f), {{100, 150}, {1000, 1128}, {-1000, -1128}, {3, 5}, {-3, -4}, {32700, 32767}}},
      {limited(1), {{-777, -777}}},
      {detail_knee_gain_16S,
       {{100, 189}, {640, 1214}, {-641, -1215}, {1000, 1628}, {30000, 32767}}},
      {detail_negative_knee_gain_16S, {{-960, -1440}, {-961, -1442}, {100, 150}, {-20000, -32768}}},
      {detail_strong_gain_16S, {{213, 213}, {214, 406}, {-214, -406}, {20000, 32767}}},
      {detail_blur_add_16S, {{640, 1280}, {701, 1051}, {-701, -1752}, {-30000, -32768}}}};
  for (const auto& [step, points] : cases) {
    for (const auto& [from, to] : points) {
      // The steps work in place, so each point needs a new image. A flat one keeps its value under
      // a blur, which leaves only the curve to test.
      cv::Mat img = cv::Mat1s(kOddSize, from);
      step(img);
      EXPECT_TRUE(matches(img, cv::Mat1s(kOddSize, to))) << from;
    }
  }
  cv::Mat view = as_view(cv::Mat1s(kOddSize, 100));
  expect_refusals({{"src_16S.isContinuous()", [&] { detail_knee_gain_16S(view); }}});
  // This step accepts rows with gaps between them. Getting 150 also shows that the refused call
  // left the 100s as they were.
  limited_gain_16S(view, 1.5f, 4);
  EXPECT_TRUE(matches(view, cv::Mat1s(kOddSize, 150)));
}

}  // namespace
}  // namespace qohdr::test

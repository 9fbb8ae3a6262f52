/*
 * Checks the merging of image pyramids by weights, from the layout of empty pyramids to a finished
 * blend. Merged levels hold detail to be added to the next coarser level, so they become a picture
 * only once expanded from coarse to fine. The results are compared with a plain weighted sum, or
 * with the two inputs far from a step in the weights.
 */
#include "fusion/stages/weighted_merge.h"

#include <opencv2/imgproc.hpp>

#include "fusion/collapse/level_steps.h"
#include "gpu/ops/convert.h"
#include "tests/support/gpu_fixture.h"

namespace qohdr::test {
namespace {

using WeightedMerge = GpuTest;

// Odd both ways, so that halving has to round: 67 x 45 becomes 34 x 23.
const cv::Size kSize(67, 45);

SharedImage constant_weight(cv::Size size, float weight) {
  return std::make_shared<ClImage>(upload_as(cv::Mat(size, CV_32FC1, weight), kHalf));
}

TEST_F(WeightedMerge, VoidPyramidsRoundUpAndEndInANullEntry) {
  const SharedPyramid pyramid = createVoidPyramid(5, 3, CV_8UC1, 2);
  ASSERT_EQ(pyramid.size(), 4u);
  EXPECT_EQ(pyramid[1]->dims(), cv::Size(3, 2));
  EXPECT_EQ(pyramid[2]->dims(), cv::Size(2, 1));
  EXPECT_EQ(pyramid[3], nullptr);
  // Ten halvings take 1000 x 750 to 1 x 1, which makes eleven levels and the null entry.
  EXPECT_EQ(createVoidPyramid(1000, 750, kHalf, -1).size(), 12u);
}

TEST_F(WeightedMerge, FineAndCoarseLevelsMergedApartCollapseToTheWeightedSum) {
  const cv::Mat a = noise(kSize, CV_8UC1, 1), b = noise(kSize, CV_8UC1, 2);
  const SharedPyramids pyramids = gaussian_pyramids({make_cli_copy(a), make_cli_copy(b)}, 4);
  const auto weights_at = [&](int level) {
    const cv::Size size = pyramids[0][level]->dims();
    return SharedImages{constant_weight(size, 0.25f), constant_weight(size, 0.75f)};
  };
  // Levels 0 and 1 come from this call and 2 to 4 from the next, each with weights of its first
  // level's size.
  SharedImages merged = mergeGaussianPyr(pyramids, weights_at(0), 0, 2);
  for (const SharedImage& level : mergeGaussianPyr(pyramids, weights_at(2), 2)) {
    merged.push_back(level);
  }
  ASSERT_EQ(merged.size(), 5u);
  for (int level = 3; level >= 0; --level) expand_level(merged, level);

  cv::Mat expected;
  cv::addWeighted(a, 0.25, b, 0.75, 0, expected, CV_32F);
  EXPECT_TRUE(matches(*merged[0], expected, 0.5));
  // A range that ends before it starts is refused.
  EXPECT_THROW(mergeGaussianPyr(pyramids, weights_at(2), 2, 1), cv::Exception);
}

TEST_F(WeightedMerge, AnAlphaBlendSpreadsAStepButSwitchesTheDetailAtOnce) {
  const cv::Size size(128, 32);
  cv::Mat textured;
  noise(size, CV_8UC1, 1, 140, 181).convertTo(textured, CV_32F);
  cv::Mat alpha = cv::Mat::zeros(size, CV_32FC1);
  alpha.colRange(0, 64) = 1;
  ClImage out = poisoned(size, kHalf);
  pyramid_alpha_blend(upload_as(textured, kHalf), upload_as(cv::Mat(size, CV_32FC1, 60.0f), kHalf),
                      alpha, out, 3);

  const cv::Mat blended = out.to_mat();
  EXPECT_TRUE(matches(blended.colRange(0, 24), textured.colRange(0, 24), 0.5));
  EXPECT_TRUE(matches(blended.colRange(104, 128), cv::Mat(32, 24, CV_32FC1, 60.0f), 0.5));
  cv::Scalar mean, deviation;
  cv::meanStdDev(blended.col(66), mean, deviation);
  // Column 66 is two pixels into the flat side of 60. Its raised mean shows the brightness
  // spreading over the step, and its small deviation that the texture, some 40 levels wide, does
  // not.
  EXPECT_NEAR(mean[0], 95, 15);
  EXPECT_LT(deviation[0], 3);
}

}  // namespace
}  // namespace qohdr::test

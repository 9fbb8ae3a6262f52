/*
 * Checks the lookup table built from a tuning node and the caller's defaults.
 */
#include "fusion/curves/tone_lut.h"

#include "support/tuning.h"
#include "tests/support/gpu_fixture.h"

namespace qohdr {
namespace {

using ToneLut = test::GpuTest;

TEST_F(ToneLut, ANodeOverridesTheCallersDefaultsKeyByKey) {
  // The word given for sigma is ignored, so 20 stays and level 120 gets 2 * exp(-0.5) = 1.2131.
  const Tuning node = *Tuning::parse("{median: 100, sigma: wide, scale: 2}");
  const cv::Mat lut = get_lut_from_node(node, 50, 20, "leftmax").to_mat();
  ASSERT_EQ(lut.size(), cv::Size(256, 1));
  EXPECT_EQ(lut.at<float>(0), 2);
  EXPECT_EQ(lut.at<float>(100), 2);
  EXPECT_NEAR(lut.at<float>(120), 1.2131, 1e-3);
  EXPECT_NEAR(lut.at<float>(255), 1e-4, 1e-6);
}

}  // namespace
}  // namespace qohdr

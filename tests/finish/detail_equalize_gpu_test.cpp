/*
 * Compares the GPU equalization, which rewrites the luma in place and also returns the ratio to
 * the input, with the 8-bit CPU curve.
 */
#include "finish/detail_equalize.h"

#include "image/detail_curve.h"
#include "tests/support/gpu_fixture.h"

namespace qohdr::test {
namespace {

using DetailEqualize = GpuTest;

TEST_F(DetailEqualize, FollowsTheCurveAndKeepsTheOvershoot) {
  cv::Mat1f luma = noise({45, 30}, CV_8UC1, 1, 90, 150), expected;
  luma(0, 0) = 300;
  const cv::Mat1f weight(luma.size(), 5.0f);
  cv::Mat curve_result;
  equalize_detail_curve(cv::Mat1b(luma), weight, curve_result, 1, 2);
  expected = curve_result;
  // The conversion to bytes cuts 300 to 255; the filter must add the missing 45 back.
  expected(0, 0) += 45;

  ClImage src = upload_as(luma, kHalf), ratio = poisoned(luma.size(), kHalf);
  // The refused call must leave src as it was, since the next one uses it.
  EXPECT_THROW(oclDetailEqualize(src, upload_as(weight, kHalf), ratio, 1, 1), cv::Exception);
  oclDetailEqualize(src, upload_as(weight, kHalf), ratio, 1, 2);
  EXPECT_TRUE(matches(src, expected, 0.25));
  EXPECT_TRUE(matches(ratio, expected / luma, 0.003));
}

}  // namespace
}  // namespace qohdr::test

#include "image/equalize_wide.h"

#include "tests/support/gpu_fixture.h"

namespace qohdr::test {
namespace {

using EqualizeWideGpu = GpuTest;

TEST_F(EqualizeWideGpu, TheClipFactorsBoundTheSlope) {
  // Only the lower half of the range is in use, so it is stretched as far as it may be.
  const cv::Mat src = upload_as(noise({403, 301}, CV_32F, 1, 0, 127.5), kHalf).to_mat();
  const struct {
    float clip_hi, clip_lo, slope;
  } cases[] = {{1, 1, 1}, {1.1f, 0.9f, 1.1f}, {1.2f, 0.8f, 1.2f}, {10, 0, 2}};
  for (const auto& c : cases) {
    ClImage y = upload_as(src, kHalf);
    ocl_CLHE_wide(y, c.clip_hi, c.clip_lo);
    EXPECT_TRUE(matches(y, src * c.slope, 1.5)) << c.clip_hi;
  }
}

}  // namespace
}  // namespace qohdr::test

/*
 * Checks that the buffer and the sampler version of the perspective warp both agree with OpenCV,
 * on a luma plane and its half-size chroma plane.
 */
#include "gpu/ops/perspective.h"

#include <opencv2/imgproc.hpp>

#include "tests/support/gpu_fixture.h"

namespace qohdr::test {
namespace {

using Perspective = GpuTest;

cv::Mat smooth_noise(cv::Size dims, int type) {
  cv::Mat m = noise(dims, type);
  // Blurring keeps neighbours close in value, so a tiny difference in sampling position stays
  // within the tolerance.
  cv::GaussianBlur(m, m, {}, 1);
  return m;
}

cv::Mat warped(const cv::Mat& src, const cv::Matx33f& dst_to_src) {
  cv::Mat dst;
  cv::warpPerspective(src, dst, dst_to_src, src.size(), cv::INTER_LINEAR | cv::WARP_INVERSE_MAP,
                      cv::BORDER_REPLICATE);
  return dst;
}

TEST_F(Perspective, BothWarpsMatchOpenCv) {
  const cv::Mat y = smooth_noise({70, 38}, CV_8UC1), uv = smooth_noise({35, 19}, CV_8UC2);
  const cv::Matx33f h(2.04f, 0.06f, -6.6f, -0.04f, 1.98f, 4.2f, 2e-4f, -4e-4f, 2);
  // Chroma pixel 0 lies at luma 0.5, between pixels 0 and 1. The expected chroma warp goes to
  // luma, through h, and back.
  const cv::Matx33f chroma_to_luma(2, 0, 0.5f, 0, 2, 0.5f, 0, 0, 1);
  Image2d sampled_y, sampled_uv;
  sampled_y.create_copy_mat(y);
  sampled_uv.create_copy_mat(uv);

  for (bool through_sampler : {false, true}) {
    ClImage dst_y = poisoned(y.size(), CV_8UC1), dst_uv = poisoned(uv.size(), CV_8UC2);
    if (through_sampler) {
      oclTrans_im2d(sampled_y, sampled_uv, dst_y, dst_uv, h);
    } else {
      oclTrans(ClImage(y), ClImage(uv), dst_y, dst_uv, h);
    }
    EXPECT_TRUE(matches(dst_y, warped(y, h), 2)) << through_sampler;
    EXPECT_TRUE(matches(dst_uv, warped(uv, chroma_to_luma.inv() * h * chroma_to_luma), 2));
  }
}

}  // namespace
}  // namespace qohdr::test

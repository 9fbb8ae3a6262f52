/*
 * Estimates the motion between neighbouring frames of a burst of three, then warps the outer two
 * onto the middle one, luma and chroma alike. The estimates go into H, which the warping step
 * reads by frame index, so they must be complete before it runs. A frame whose matrix is empty is
 * copied unwarped, so a failed estimate for one outer frame does not stop the other.
 */
#include "align/global/three_frames.h"

#include <cmath>
#include <opencv2/imgproc.hpp>

#include "align/global/global_homography.h"
#include "align/yuv_planes.h"
#include "neon/binning.h"
#include "neon/nv12.h"
#include "support/check.h"
#include "support/log.h"
#include "support/timer.h"

namespace qohdr {
namespace {

cv::Mat homography_between(GLOBAL_ALIGN_PARA& params, const cv::Mat& from, const cv::Mat& to) {
  // The corners come from `to`, reduced to a quarter of its width and height by two binnings.
  const cv::Mat reduced = binning_by2_8UC1_neon(binning_by2_8UC1_neon(to));
  const std::vector<CornerPoint> corners = block_corners(params, reduced, from.size());
  HDR_LOGW(2, "corner points = %d\n", static_cast<int>(corners.size()));
  return homography_from_corner_blocks(params, corners, from, to);
}

// The same motion in the coordinates of an image of half the size.
cv::Matx33d at_half_size(const cv::Matx33d& H) {
  // Read from the right: scale up to full size, move, scale down again. A shift of 10 pixels
  // becomes 5, the turn and scale terms stay, and the two perspective terms double.
  return cv::Matx33d::diag({0.5, 0.5, 1}) * H * cv::Matx33d::diag({2, 2, 1});
}

}  // namespace

int process(GLOBAL_ALIGN_PARA& params, const std::vector<cv::Mat>& src,
            const std::vector<cv::Mat>& UV, std::vector<cv::Mat>& out, int ref,
            std::vector<cv::Mat>& H) {
  const MyTimer timer("corner ");
  QO_ASSERT(ref == 1);
  QO_ASSERT(src.size() == 3);
  QO_ASSERT(UV.size() >= 3 && out.size() >= 3 && H.size() >= 3);

  H[0] = homography_between(params, src[0], src[1]);
  H[1] = homography_between(params, src[1], src[2]);
  // Frame 2 needs the way back to the reference, the opposite of what H[1] gives. An empty
  // estimate has no inverse and is passed on as empty.
  H[2] = H[1].empty() ? cv::Mat() : cv::Mat(H[1].inv(cv::DECOMP_LU));
  warp_all_yuv(params, src, UV, out, H, ref);
  return 0;
}

void warp_all_yuv(const GLOBAL_ALIGN_PARA& params, const std::vector<cv::Mat>& Y,
                  const std::vector<cv::Mat>& UV, std::vector<cv::Mat>& out,
                  const std::vector<cv::Mat>& H, int ref) {
  if (!params.skip_warp) warp_all_yuv_opencv(Y, UV, out, H, ref);
}

void warp_all_yuv_opencv(const std::vector<cv::Mat>& Y, const std::vector<cv::Mat>& UV,
                         std::vector<cv::Mat>& out, const std::vector<cv::Mat>& H, int ref) {
  HDR_LOGW(8, "use warp_all_yuv_opencv\n");
  QO_ASSERT(UV.size() >= Y.size() && out.size() >= Y.size() && H.size() >= Y.size());
  for (int k = 0; k < std::ssize(Y); ++k) {
    out[k] = allocate_nv12(Y[k].size());
    // The test for `ref` matters even when H[k] is filled: process() keeps the motion towards
    // frame 2 at the reference's own index.
    if (k == ref || H[k].empty()) {
      YuvPlanes{Y[k], UV[k]}.copy_to(YuvPlanes::of_buffer(out[k], Y[k].size()));
    } else {
      warp_yuv_frame_opencv(Y[k], UV[k], out[k], H[k], cv::INTER_LINEAR, cv::BORDER_REPLICATE);
    }
  }
}

void warp_yuv_planes(const YuvPlanes& from, const YuvPlanes& to, const cv::Mat& H, int flags,
                     int borderMode) {
  cv::Mat y = to.y;
  cv::Mat uv = to.uv;
  // These headers share the pixels of `to`. The source planes must have the same types as the
  // target's, or OpenCV would allocate new output and leave `to` unwritten.
  cv::warpPerspective(from.y, y, H, y.size(), flags, borderMode);
  cv::warpPerspective(from.uv, uv, at_half_size(H), uv.size(), flags, borderMode);
}

void warp_yuv_frame_opencv(const cv::Mat& Y, const cv::Mat& UV, cv::Mat& out, const cv::Mat& H,
                           int flags, int borderMode) {
  warp_yuv_planes({Y, UV}, YuvPlanes::of_buffer(out, Y.size()), H, flags, borderMode);
}

float signed_sqrt_compress(float x) {
  constexpr float kKnee = 24;
  // Both branches meet at the knee: for 24 the root is 18, which gives 12, half of 24. Inside it,
  // 9 becomes 6 and -9 becomes -6.
  if (std::abs(x) < kKnee) return std::copysign(std::sqrt(12 * std::abs(x) + 36) - 6, x);
  return x * 0.5f;
}

}  // namespace qohdr

/*
 * Warps both planes of an NV12 frame with a single kernel launch. The two public functions differ
 * in how the source is held, as ClImage or Image2d, and in kernel and grid; warp() does the checks
 * and prepares the matrix for both.
 */
#include "gpu/ops/perspective.h"

#include "gpu/launch.h"

namespace qohdr {
namespace {

template <typename Source>
void warp(std::string_view kernel, Grid grid, const Source& src_y, const Source& src_uv,
          ClImage& dst_y, ClImage& dst_uv, const cv::Matx33f& dst_to_src) {
  QO_ASSERT(is_nv12(dst_y, dst_uv) && same_size(dst_y, src_y) && same_size(dst_uv, src_uv));
  QO_ASSERT(src_y.type == CV_8UC1 && src_uv.type == CV_8UC2);
  QO_ASSERT(dst_to_src(2, 2) != 0);
  // A perspective matrix keeps its meaning when scaled. Dividing by the last element makes that
  // element 1, so the kernel needs only the first eight, row by row.
  const cv::Matx33f normalised = dst_to_src * (1 / dst_to_src(2, 2));
  launch(kernel, grid, src_y, src_uv, dst_y, dst_uv, cv::Vec<float, 8>(normalised.val),
         dst_uv.dims());
}

}  // namespace

void oclTrans(const ClImage& src_y, const ClImage& src_uv, ClImage& dst_y, ClImage& dst_uv,
              const cv::Matx33f& dst_to_src) {
  // A warped pixel is read from another place, which an in-place warp could already have
  // overwritten.
  QO_ASSERT(&src_y != &dst_y && &src_uv != &dst_uv);
  warp("kernel_Trans", spans(dst_uv), src_y, src_uv, dst_y, dst_uv, dst_to_src);
}

void oclTrans_im2d(const Image2d& src_y, const Image2d& src_uv, ClImage& dst_y, ClImage& dst_uv,
                   const cv::Matx33f& dst_to_src) {
  warp("kernel_Trans_im2d", pixels(dst_uv), src_y, src_uv, dst_y, dst_uv, dst_to_src);
}

}  // namespace qohdr

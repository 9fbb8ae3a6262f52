/*
 * Shrinks images on the GPU by whole factors. Most of the public functions fix a type or a factor
 * and pass through shared helpers, which check that the source is large enough and pick the
 * kernel; the block maxima and the 8-bit halving launch theirs directly.
 */
#include "gpu/ops/binning.h"

#include "gpu/launch.h"

namespace qohdr {
namespace {

// At factor 8 a destination 500 wide needs a source at least 4000 wide; one of 4003 passes too,
// with 3 columns left over.
bool covers(const ClImage& src, const ClImage& dst, int factor) {
  return src.width >= dst.width * factor && src.height >= dst.height * factor;
}

void bin(const ClImage& src, ClImage& dst, int type, int factor) {
  QO_ASSERT(have_type(type, src, dst) && covers(src, dst, factor));
  // The channel count lets one kernel serve both CV_8UC1 and CV_8UC2. A factor other than 4 gets
  // the kernel for 8, so callers may pass only these two.
  launch(factor == 4 ? "kernel_binning_8u_by4" : "kernel_binning_8u_by8", spans(elements(dst)), src,
         elements(src), src.channels(), dst, elements(dst));
}

void bin_frame(const ClImage& y, const ClImage& uv, ClImage& res_y, ClImage& res_uv, int factor) {
  QO_ASSERT(covers(y, res_y, factor));
  QO_ASSERT(res_y.width == res_uv.width * 2 && res_y.height == res_uv.height * 2);
  // As the luma is exactly twice the chroma in both frames, a source luma that covers its result
  // means that the chroma does too.
  QO_ASSERT(y.width == uv.width * 2 && y.height == uv.height * 2);
  bin(y, res_y, CV_8UC1, factor);
  bin(uv, res_uv, CV_8UC2, factor);
}

void bin_to_bgr(const ClImage& src_y, const ClImage& src_uv, ClImage& dst_bgr, int factor) {
  QO_ASSERT(is_nv12(src_y, src_uv) && dst_bgr.type == CV_8UC3 && covers(src_y, dst_bgr, factor));
  launch(factor == 2 ? "kernel_binning_yuv_by2_bgr" : "kernel_binning_yuv_by4_bgr", spans(dst_bgr),
         src_y, src_uv, src_y.dims(), dst_bgr, dst_bgr.dims());
}

}  // namespace

void ocl_binning_8UC1_by4(const ClImage& src, ClImage& dst) { bin(src, dst, CV_8UC1, 4); }
void ocl_binning_8UC2_by4(const ClImage& src, ClImage& dst) { bin(src, dst, CV_8UC2, 4); }
void ocl_binning_8UC1_by8(const ClImage& src, ClImage& dst) { bin(src, dst, CV_8UC1, 8); }
void ocl_binning_8UC2_by8(const ClImage& src, ClImage& dst) { bin(src, dst, CV_8UC2, 8); }

void ocl_block_max_by8(const ClImage& src, ClImage& dst) {
  // Rounds up, unlike the block means: 4001 columns need 501 blocks, the last one column wide, and
  // 4000 need 500.
  QO_ASSERT(have_type(kHalf, src, dst) && dst.dims() == (src.dims() + cv::Size(7, 7)) / 8);
  launch("kernel_block_max_by8", spans(dst), src, src.dims(), dst, dst.dims());
}

void ocl_binning_yuv_by_4(const ClImage& y, const ClImage& uv, ClImage& res_y, ClImage& res_uv) {
  bin_frame(y, uv, res_y, res_uv, 4);
}

void ocl_binning_yuv_by_8(const ClImage& y, const ClImage& uv, ClImage& res_y, ClImage& res_uv) {
  bin_frame(y, uv, res_y, res_uv, 8);
}

void ocl_binning_yuv_by2_bgr(const ClImage& src_y, const ClImage& src_uv, ClImage& dst_bgr) {
  bin_to_bgr(src_y, src_uv, dst_bgr, 2);
}

void ocl_binning_yuv_by4_bgr(const ClImage& src_y, const ClImage& src_uv, ClImage& dst_bgr) {
  bin_to_bgr(src_y, src_uv, dst_bgr, 4);
}

void ocl_downsample2_8u(const ClImage& src, ClImage& dst) {
  QO_ASSERT(have_type(CV_8UC1, src, dst));
  // Allows half the source rounded up: 5 columns may give 3, but 4 columns give at most 2.
  QO_ASSERT(src.width + 1 >= dst.width * 2 && src.height + 1 >= dst.height * 2);
  launch("kernel_downsample2", spans(dst), with_depth(src), src.dims(), with_depth(dst),
         dst.dims());
}

}  // namespace qohdr

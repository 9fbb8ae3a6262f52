/*
 * Splits an image into a low band and a detail band on the GPU, and merges the two again.
 * check_bands() holds the rules on size and type common to all three operations, and each function
 * adds what it asks of the full-size image before it launches a kernel.
 */
#include "gpu/ops/bands.h"

#include "gpu/launch.h"

namespace qohdr {
namespace {

void check_bands(const ClImage& image, const ClImage& low, const ClImage& detail) {
  const int type = detail.type;
  QO_ASSERT(type == CV_8UC1 || type == CV_16SC1);
  // Halving drops the remainder: an image of 4001x3001 needs a low band of 2000x1500, while its
  // detail keeps 4001x3001.
  QO_ASSERT(low.type == type && low.dims() == image.dims() / 2 && same_size(image, detail));
}

}  // namespace

void oclSplit2(const ClImage& src, ClImage& dst_lf, ClImage& dst_hf) {
  check_bands(src, dst_lf, dst_hf);
  QO_ASSERT(src.type == dst_hf.type || (src.type == kHalf && dst_hf.type == CV_8UC1));
  launch("kernel_downsample2", spans(dst_lf), with_depth(src), src.dims(), with_depth(dst_lf),
         dst_lf.dims());
  // This kernel reads the low band to find the detail, so the downsampling has to be launched
  // first.
  launch("kernel_split2", spans(src), with_depth(src), dst_lf, with_depth(dst_hf), src.dims());
}

void oclMerge2(const ClImage& src_down, const ClImage& src_detail, ClImage& dst) {
  check_bands(dst, src_down, src_detail);
  QO_ASSERT(dst.type == src_detail.type);
  launch("kernel_merge2", spans(dst), src_down, src_detail, with_depth(dst), dst.dims());
}

void oclMerge2_with_mask(const ClImage& src_down, const ClImage& src_detail, ClImage& dst,
                         const ClImage& cli_origin, const ClImage& mask) {
  QO_ASSERT(have_type(CV_8UC1, src_detail, dst, mask));
  QO_ASSERT(cli_origin.type == kHalf);
  QO_ASSERT(same_size(dst, cli_origin));
  check_bands(dst, src_down, src_detail);
  launch("kernel_merge2_8u_with_mask", spans(dst), src_down, src_detail, dst, cli_origin, mask,
         mask.dims(), dst.dims());
}

}  // namespace qohdr

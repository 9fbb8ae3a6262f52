/*
 * Validates the images of the low-light chroma merge and launches one kernel for each of its two
 * steps. The first step writes three weight images from luma, chroma and a table; the second joins
 * separate U and V images into one interleaved plane, using a weight w0 and two luma images.
 */
#include "gpu/ops/low_light_chroma.h"

#include "gpu/launch.h"

namespace qohdr {

void oclGetWeight_3s_uv_ll(const SharedImages& cli_y_resize, const SharedImages& cli_src_uv,
                           ClImage& weight0, ClImage& weight1, ClImage& weight2, const ClImage& lut,
                           bool is_uv_face) {
  constexpr size_t kFrames = 3;
  QO_ASSERT(cli_src_uv.size() == cli_y_resize.size());
  // More than three frames are accepted, but the launch below takes just the first three of each
  // list.
  QO_ASSERT(cli_src_uv.size() >= kFrames && are_tables(kHalf, lut));
  QO_ASSERT(have_type(kHalf, weight0, weight1, weight2) && same_size(weight0, weight1, weight2));
  for (size_t k = 0; k < kFrames; ++k) {
    const SharedImage &y = cli_y_resize[k], &uv = cli_src_uv[k];
    // The pointers are tested before they are dereferenced. The luma has to be reduced to chroma
    // size beforehand, since it must match the weights too.
    QO_ASSERT(y && uv && y->type == CV_8UC1 && uv->type == CV_8UC2 && same_size(weight0, *y, *uv));
  }
  launch("kernel_get_uv_weight", spans(weight0), cli_src_uv | std::views::take(kFrames),
         cli_y_resize | std::views::take(kFrames), lut, weight0, weight1, weight2, is_uv_face,
         weight0.dims());
}

void ocl_adjuv(const ClImage& srcu, const ClImage& srcv, const ClImage& srcy, const ClImage& srcy_0,
               ClImage& ret_uv, const ClImage& w0) {
  // The two lumas have full size, while U, V and w0 have the size of the interleaved plane.
  QO_ASSERT(is_nv12(srcy_0, ret_uv) && same_size(srcy_0, srcy));
  QO_ASSERT(srcy.type == CV_8UC1 || srcy.type == kHalf);
  QO_ASSERT(have_type(kHalf, srcu, srcv, w0) && same_size(ret_uv, srcu, srcv, w0));
  launch("kernel_adjyuv", spans(ret_uv), srcu, srcv, with_depth(srcy), srcy_0, w0, ret_uv,
         ret_uv.dims());
}

}  // namespace qohdr

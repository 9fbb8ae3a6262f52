/*
 * Blends a source plane into a destination under a weight map, which may be smaller than the
 * plane. The public functions differ in plane type, in whether detail is reduced, and in the area
 * over which the map is laid: the whole plane, or in the v2 forms a fixed number of pixels per map
 * element. They all end in mix_plane() or mix_y_keeping_detail(), which check the images and
 * launch the kernel.
 */
#include "gpu/ops/mix.h"

#include "gpu/launch.h"

namespace qohdr {
namespace {

// `covered` is the size, in pixels of the plane, to which the map is stretched.
void mix_plane(int type, const ClImage& src, ClImage& dst, const ClImage& weight, cv::Size covered,
               float ratio) {
  QO_ASSERT(have_type(type, src, dst) && same_size(src, dst));
  // The map's size is not compared with the plane's, because `covered` relates the two.
  QO_ASSERT(weight.type == CV_8UC1);
  launch(type == CV_8UC1 ? "kernel_mix_weightY" : "kernel_mix_weightUV", spans(dst), src, dst,
         dst.dims(), weight, weight.dims(), covered, ratio);
}

void mix_y_keeping_detail(const ClImage& src, ClImage& dst, const ClImage& weight, cv::Size covered,
                          float ratio, float keep) {
  QO_ASSERT(have_type(CV_8UC1, src, dst) && same_size(src, dst));
  QO_ASSERT(weight.type == CV_8UC1 && keep >= 0 && keep <= 1);
  // All of the detail is the source itself, and its blur need not be taken.
  if (keep == 1) return mix_plane(CV_8UC1, src, dst, weight, covered, ratio);
  launch("kernel_mix_weightY_detail", spans(dst), src, dst, dst.dims(), weight, weight.dims(),
         covered, ratio, keep);
}

}  // namespace

void ocl_mix_y(const ClImage& src, ClImage& dst, const ClImage& weight, float ratio) {
  // Covering exactly the plane stretches the map to fit, whatever its own size.
  mix_plane(CV_8UC1, src, dst, weight, dst.dims(), ratio);
}

void ocl_mix_y_keeping_detail(const ClImage& src, ClImage& dst, const ClImage& weight, float ratio,
                              float keep) {
  mix_y_keeping_detail(src, dst, weight, dst.dims(), ratio, keep);
}

void ocl_mix_uv(const ClImage& src, ClImage& dst, const ClImage& weight, float ratio) {
  mix_plane(CV_8UC2, src, dst, weight, dst.dims(), ratio);
}

void ocl_mix_y_v2(const ClImage& src, ClImage& dst, const ClImage& weight, float ratio) {
  // A map of 100 x 75 covers 800 x 600 luma pixels, even if the plane is 808 wide.
  mix_plane(CV_8UC1, src, dst, weight, weight.dims() * 8, ratio);
}

void ocl_mix_uv_v2(const ClImage& src, ClImage& dst, const ClImage& weight, float ratio) {
  // Chroma has half the luma's resolution each way, so 8 luma pixels are 4 here: a 100 x 75 map
  // covers 400 x 300 chroma pixels, the same part of the picture as in ocl_mix_y_v2().
  mix_plane(CV_8UC2, src, dst, weight, weight.dims() * 4, ratio);
}

void ocl_mix_y_keeping_detail_v2(const ClImage& src, ClImage& dst, const ClImage& weight,
                                 float ratio, float keep) {
  mix_y_keeping_detail(src, dst, weight, weight.dims() * 8, ratio, keep);
}

}  // namespace qohdr

/*
 * Checks the types and sizes of the images and leaves the arithmetic on the pixels to one kernel
 * launch per call. The clamps and ocl_scale_sat() meet in scale_and_clamp(), which states them as
 * one gain, one shift and two limits; the chroma gain, the curve and the tables have kernels of
 * their own. Nothing is kept from one call to the next.
 */
#include "gpu/ops/levels.h"

#include "gpu/launch.h"
#include "support/log.h"

namespace qohdr {
namespace {

void scale_and_clamp(const ClImage& src, ClImage& dst, float scale, float shift, float low,
                     float high) {
  // ocl_clamp(), ocl_clamp_8U() and ocl_scale_sat() leave the comparison of sizes to this check.
  QO_ASSERT(dst.type == src.type && same_size(src, dst));
  launch("kernel_scale_clamp", dst.depth() == CV_8U ? strips(dst) : spans(dst), src,
         with_depth(dst), scale, shift, low, high, dst.dims());
}

}  // namespace

void ocl_clamp(const ClImage& src, ClImage& dst, float thre1, float thre2) {
  QO_ASSERT(thre2 >= thre1);
  // 8-bit images go through ocl_clamp_8U(), which first turns the limits into whole grey levels;
  // float images get them unchanged.
  if (src.type == CV_8UC1) return ocl_clamp_8U(src, dst, thre1, thre2);
  QO_ASSERT(src.type == CV_32FC1 || src.type == kHalf);
  scale_and_clamp(src, dst, 1, 0, thre1, thre2);
}

void ocl_clamp_8U(const ClImage& src, ClImage& dst, float thre1, float thre2) {
  QO_ASSERT(src.type == CV_8UC1);
  // The cast rounds and saturates, so limits of -3.2 and 300 become 0 and 255, and 99.6 becomes
  // 100.
  const uchar low = cv::saturate_cast<uchar>(thre1), high = cv::saturate_cast<uchar>(thre2);
  HDR_LOGW(4, "thre1 = %d, thre 2 = %d\n", low, high);
  scale_and_clamp(src, dst, 1, 0, low, high);
}

void ocl_soft_clamp(const ClImage& src, ClImage& dst, float beta, float lamda) {
  QO_ASSERT(have_type(CV_8UC1, src, dst) && same_size(src, dst) && lamda > 0);
  launch("kernel_soft_clamp", spans(dst), src, dst, beta, lamda, dst.dims());
}

void ocl_scale_sat(const ClImage& src, ClImage& dst, float scale, uchar minus) {
  QO_ASSERT(scale > 0);
  QO_ASSERT(have_type(kHalf, src, dst) || have_type(CV_8UC1, src, dst));
  // Multiplied out, (src - minus) * scale is src * scale plus a constant. With scale 2 and minus
  // 16 the shift is -32, and a source value of 20 gives 8.
  scale_and_clamp(src, dst, scale, -scale * minus, 0, 255);
}

void ocl_scale_uv_sat(const ClImage& src_UV, ClImage& dst, float scale_u, float scale_v) {
  QO_ASSERT(have_type(CV_8UC2, src_UV, dst) && same_size(src_UV, dst));
  launch("kernel_scale_sat_uv_8u", spans(dst), src_UV, dst, scale_u, scale_v, dst.dims());
}

void ocl_piecewise_linear_3(const ClImage& src, ClImage& dst, const ThreeSegments& curve) {
  QO_ASSERT(have_type(kHalf, src, dst) && same_size(src, dst));
  const float length2 = curve.threshold2 - curve.threshold1;
  // Values of 40 and 90 at thresholds 50 and 150 give a slope of 0.5. Equal thresholds leave no
  // middle segment, and the 0 avoids a division by zero.
  const float slope2 = length2 > 0 ? (curve.right2 - curve.left2) / length2 : 0;
  launch("kernel_piecewise_linear_3_16f", spans(dst), src, dst, curve.slope1, curve.right1,
         curve.left2, slope2, curve.left3, curve.slope3, curve.threshold1, curve.threshold2,
         dst.dims());
}

void ocl_LUT_8UC1(const ClImage& cl_src, const ClImage& cl_lut, ClImage& cl_dst) {
  QO_ASSERT(have_type(CV_8UC1, cl_src, cl_dst) && same_size(cl_src, cl_dst));
  QO_ASSERT(are_tables(CV_8UC1, cl_lut));
  launch("kernel_lut_8uc1", strips(cl_dst), cl_src, cl_dst, cl_lut, cl_dst.dims());
}

void ocl_LUT(ClImage& img, const ClImage& lut) {
  // The table's type picks the kernel. With a one-channel table only the depth of the image
  // matters, so its channel count is free; a three-channel table demands a CV_8UC3 image.
  if (are_tables(CV_8UC1, lut)) {
    QO_ASSERT(img.depth() == CV_8U);
    launch("kernel_lut_8uc1", strips(elements(img)), img, img, lut, elements(img));
  } else {
    QO_ASSERT(img.type == CV_8UC3 && are_tables(CV_8UC3, lut));
    launch("kernel_lut_8uc3", spans(elements(img)), img, lut, elements(img));
  }
}

void ocl_LUT_half(const ClImage& cli_src, ClImage& cli_dst_half, const ClImage& cli_lut) {
  QO_ASSERT((cli_src.type == CV_8UC1 || cli_src.type == kHalf) && cli_dst_half.type == kHalf);
  QO_ASSERT(are_tables(kHalf, cli_lut) && same_size(cli_src, cli_dst_half));
  // The grid and the dimensions come from the source, which the check above has matched to the
  // destination.
  launch(cli_src.type == kHalf ? "kernel_LUT_half_half" : "kernel_LUT_8u_half", spans(cli_src),
         cli_src, cli_dst_half, cli_lut, cli_src.dims());
}

}  // namespace qohdr

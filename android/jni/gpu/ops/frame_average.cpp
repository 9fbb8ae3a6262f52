/*
 * Blends aligned frames of one size in two ways. mix() takes the shares pixel by pixel from a
 * weight map, while average() takes one weight for each frame and normalises them. The public
 * functions fix the pixel type and the number of frames, and the luma averages run average() twice
 * over the same sources with different weights.
 */
#include "gpu/ops/frame_average.h"

#include <numeric>

#include "gpu/launch.h"

namespace qohdr {
namespace {

// Keeps the total above zero when the weights are all 0; the shares bound below are then 0 instead
// of NaN.
constexpr float kWeightEpsilon = 1e-6f;

void mix(int type, const ClImage& first, const ClImage& second, const ClImage& weight,
         ClImage& dst) {
  QO_ASSERT(have_type(type, first, second, dst) && same_size(first, second, dst));
  QO_ASSERT(weight.type == CV_8UC1);
  // The weight's own size is bound beside the destination's because the two may differ.
  launch(type == CV_8UC1 ? "kernel_mixy_8u" : "kernel_mixuv_8u", spans(dst), first, second, weight,
         weight.dims(), dst, dst.dims());
}

// The third frame may be null.
void average(int type, const ClImage& a, const ClImage& b, const ClImage* c,
             const std::vector<float>& weights, ClImage& dst) {
  QO_ASSERT(weights.size() == (c ? 3 : 2));
  // With two frames, `b` stands in for the missing third, so the checks never dereference null.
  QO_ASSERT(have_type(type, a, b, c ? *c : b, dst) && same_size(a, b, c ? *c : b, dst));
  // The float start value also makes std::accumulate sum in float; an integer 0 would cut off the
  // fractions at each step.
  const float total = std::accumulate(weights.begin(), weights.end(), kWeightEpsilon);
  // The first frame's weight is not bound and counts only through the total: weights 1, 1, 2 bind
  // about 0.25 and 0.5, which leaves 0.25 for the first. With two frames, back() is the second
  // weight again, bound beside a null image.
  launch("kernel_weight_average_8u", spans(elements(dst)), a, b, weights[1] / total, or_null(c),
         weights.back() / total, dst, elements(dst));
}

}  // namespace

void ocl_my_mix_y(const ClImage& cl_src_y, const ClImage& cl_ref_y, const ClImage& cl_weight,
                  ClImage& cl_dst_y) {
  mix(CV_8UC1, cl_src_y, cl_ref_y, cl_weight, cl_dst_y);
}

void ocl_my_mix_uv(const ClImage& cl_src_uv, const ClImage& cl_ref_uv, const ClImage& cl_weight,
                   ClImage& cl_dst_uv) {
  mix(CV_8UC2, cl_src_uv, cl_ref_uv, cl_weight, cl_dst_uv);
}

void ocl_my_mix_y_fullsizew(const ClImage& cl_src_y1, const ClImage& cl_src_y2,
                            const ClImage& cl_weight, ClImage& cl_dst_y) {
  QO_ASSERT(same_size(cl_weight, cl_dst_y));
  mix(CV_8UC1, cl_src_y1, cl_src_y2, cl_weight, cl_dst_y);
}

void ocl_weight_average2_y_8u(const ClImage& cl_src_y1, const ClImage& cl_src_y2,
                              const std::vector<float>& weights,
                              const std::vector<float>& avg_weights, ClImage& cl_dst_y,
                              ClImage& cl_dst_smooth_y) {
  // The second average reads the sources again, so `cl_dst_y` must not be one of them, or the
  // smooth mean would start from averaged pixels.
  average(CV_8UC1, cl_src_y1, cl_src_y2, nullptr, weights, cl_dst_y);
  average(CV_8UC1, cl_src_y1, cl_src_y2, nullptr, avg_weights, cl_dst_smooth_y);
}

void ocl_weight_average3_y_8u(const ClImage& cl_src_y1, const ClImage& cl_src_y2,
                              const ClImage& cl_src_y3, const std::vector<float>& weights,
                              const std::vector<float>& avg_weights, ClImage& cl_dst_y,
                              ClImage& cl_dst_smooth_y) {
  average(CV_8UC1, cl_src_y1, cl_src_y2, &cl_src_y3, weights, cl_dst_y);
  average(CV_8UC1, cl_src_y1, cl_src_y2, &cl_src_y3, avg_weights, cl_dst_smooth_y);
}

void ocl_weight_average2_uv_8u(const ClImage& cl_src_uv1, const ClImage& cl_src_uv2,
                               const std::vector<float>& weights, ClImage& cl_dst_uv) {
  average(CV_8UC2, cl_src_uv1, cl_src_uv2, nullptr, weights, cl_dst_uv);
}

void ocl_weight_average3_uv_8u(const ClImage& cl_src_uv1, const ClImage& cl_src_uv2,
                               const ClImage& cl_src_uv3, const std::vector<float>& weights,
                               ClImage& cl_dst_uv) {
  average(CV_8UC2, cl_src_uv1, cl_src_uv2, &cl_src_uv3, weights, cl_dst_uv);
}

}  // namespace qohdr

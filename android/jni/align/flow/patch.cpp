/*
 * Scores how well two patches correlate, whatever their brightness and contrast, from per-pixel
 * means of sums and products.
 */
#include "align/flow/patch.h"

#include <cmath>

namespace qohdr {
namespace {

float per_pixel(uint32_t sum) { return static_cast<float>(sum) / kPatchArea; }

}  // namespace

float patch_corr_cost_8x8(const Patch& a, const Patch& b) {
  return patch_corr_cost_ref_8x8(a, b, per_pixel(patch_sum(a)),
                                 per_pixel(get_mul_sum_uint8x8_t(a, a)));
}

float patch_corr_cost_ref_8x8(const Patch& a, const Patch& b, float mean_a, float mean_square_a) {
  constexpr float kFlatVariance = 1e-6f;
  const float mean_b = per_pixel(patch_sum(b));
  const float variance_a = mean_square_a - mean_a * mean_a;
  const float variance_b = per_pixel(get_mul_sum_uint8x8_t(b, b)) - mean_b * mean_b;
  // Keeps a flat patch from causing a division by almost zero.
  if (variance_a <= kFlatVariance || variance_b <= kFlatVariance) return 0;
  const float covariance = per_pixel(get_mul_sum_uint8x8_t(a, b)) - mean_a * mean_b;
  // Multiplying by the absolute value keeps the sign that squaring would lose: covariance 10 with
  // variances of 20 gives -0.25, covariance -10 gives 0.25.
  return -(covariance * std::abs(covariance)) / (variance_a * variance_b);
}

}  // namespace qohdr

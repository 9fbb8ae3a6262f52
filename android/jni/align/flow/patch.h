// The arithmetic of 8x8 patches. Every loop runs over one contiguous patch in narrow integers, so
// that it compiles to a few vector instructions. Nothing here checks bounds.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <opencv2/core.hpp>

#include "align/flow/flow.h"

namespace qohdr {

inline constexpr int kPatchArea = kPatchSize * kPatchSize;

template <typename T>
using PatchOf = std::array<T, kPatchArea>;
using Patch = PatchOf<uint8_t>;
using GradientPatch = PatchOf<int16_t>;

template <typename T>
inline PatchOf<T> load_patch_8x8(const cv::Mat_<T>& image, cv::Point top_left) {
  PatchOf<T> patch;
  for (int row = 0; row < kPatchSize; ++row) {
    std::memcpy(&patch[row * kPatchSize], image[top_left.y + row] + top_left.x,
                kPatchSize * sizeof(T));
  }
  return patch;
}

// The patch at a position that is not negative, interpolated bilinearly from 9x9 pixels.
inline Patch interp_patch_8x8(const cv::Mat1b& image, cv::Point2f top_left) {
  constexpr int kOne = 256;
  const cv::Point base(static_cast<int>(top_left.x), static_cast<int>(top_left.y));
  const float fx = top_left.x - base.x, fy = top_left.y - base.y;
  const auto w_tr = static_cast<uint16_t>((1 - fy) * fx * kOne);
  const auto w_bl = static_cast<uint16_t>(fy * (1 - fx) * kOne);
  const auto w_br = static_cast<uint16_t>(fy * fx * kOne);
  const auto w_tl = static_cast<uint16_t>(kOne - w_tr - w_bl - w_br);

  const Patch tl = load_patch_8x8(image, base);
  const Patch tr = load_patch_8x8(image, base + cv::Point(1, 0));
  const Patch bl = load_patch_8x8(image, base + cv::Point(0, 1));
  const Patch br = load_patch_8x8(image, base + cv::Point(1, 1));
  Patch patch;
  for (int i = 0; i < kPatchArea; ++i) {
    const uint16_t sum = w_tl * tl[i] + w_tr * tr[i] + w_bl * bl[i] + w_br * br[i] + kOne / 2;
    patch[i] = sum / kOne;
  }
  return patch;
}

inline int patch_sum(const Patch& patch) {
  uint16_t sum = 0;
  for (const uint8_t value : patch) sum += value;
  return sum;
}

// The sum of absolute differences.
inline int patch_sad(const Patch& a, const Patch& b) {
  int sum = 0;
  for (int i = 0; i < kPatchArea; ++i) sum += std::abs(a[i] - b[i]);
  return sum;
}

// The sum of the products of corresponding elements.
template <typename T>
inline int patch_dot(const PatchOf<T>& a, const PatchOf<T>& b) {
  int sum = 0;
  for (int i = 0; i < kPatchArea; ++i) sum += a[i] * b[i];
  return sum;
}

// No capture calls this; only the correlation costs below, which their tests run, do.
inline uint32_t get_mul_sum_uint8x8_t(const Patch& a, const Patch& b) { return patch_dot(a, b); }

inline GradientPatch patch_difference(const Patch& a, const Patch& b) {
  GradientPatch difference;
  for (int i = 0; i < kPatchArea; ++i) difference[i] = static_cast<int16_t>(a[i] - b[i]);
  return difference;
}

// Shifts the patch's brightness towards `target_sum`. Pixels saturate, so this may take several
// adjustments. It stops before the shifts add up to more than `shift_limit` grey levels.
inline void match_patch_mean_bounded(Patch& patch, int target_sum, int max_adjustments,
                                     int shift_limit) {
  int total_shift = 0;
  for (int n = 0; n < max_adjustments; ++n) {
    const int excess = (patch_sum(patch) - target_sum) / kPatchArea;
    total_shift += excess;
    if (excess == 0 || std::abs(total_shift) > shift_limit) return;
    const auto step = static_cast<uint8_t>(std::min(std::abs(excess), 255));
    if (excess > 0) {
      for (uint8_t& value : patch) value = std::max(value, step) - step;
    } else {
      for (uint8_t& value : patch) value = std::min<uint8_t>(value, 255 - step) + step;
    }
  }
}

// No capture calls this; only the interface keeps it.
inline void match_patch_mean(Patch& patch, int target_sum, int max_adjustments) {
  match_patch_mean_bounded(patch, target_sum, max_adjustments, std::numeric_limits<int>::max());
}

// The right-hand side of a Gauss-Newton step: the sums of gradient × (warped - reference).
inline cv::Point2f patch_grad_residual_8x8(const GradientPatch& Ix, const GradientPatch& Iy,
                                           const Patch& reference, const Patch& warped) {
  const GradientPatch residual = patch_difference(warped, reference);
  return {static_cast<float>(patch_dot(Ix, residual)), static_cast<float>(patch_dot(Iy, residual))};
}

struct PatchError {
  float ssd;            // sum of squared differences
  float zero_mean_ssd;  // the same once the mean difference is taken out
};

inline PatchError computeSSD_8x8(const Patch& reference, const Patch& warped) {
  const GradientPatch difference = patch_difference(warped, reference);
  const auto ssd = static_cast<float>(patch_dot(difference, difference));
  const int sum = patch_sum(warped) - patch_sum(reference);
  return {ssd, ssd - static_cast<float>(sum * sum) / kPatchArea};
}

struct PatchMeanVar {
  float mean;  // of the warped patch
  float zero_mean_ssd;
};

inline PatchMeanVar computePatchMeanVar_8x8(const Patch& reference, const Patch& warped) {
  return {static_cast<float>(patch_sum(warped)) / kPatchArea,
          computeSSD_8x8(reference, warped).zero_mean_ssd};
}

// Minus the signed square of the correlation: -1 for patches that agree, +1 for opposite ones, and
// 0 when either is flat. The second form takes the mean of `a` and of its squares from the caller.
// No capture calls these; the tests call the first, which calls the second.
float patch_corr_cost_8x8(const Patch& a, const Patch& b);
float patch_corr_cost_ref_8x8(const Patch& a, const Patch& b, float mean_a, float mean_square_a);

}  // namespace qohdr

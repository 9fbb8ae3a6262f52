// The few vector steps of which the NEON kernels are made.
#pragma once

#include "platform/neon.h"
#include "vexa/utils/math.h"

// Before a short loop of a fixed length, so that the arrays which it indexes stay in registers.
#define VEXA_UNROLL _Pragma("GCC unroll 16")

namespace vexa::ops::arm {

inline constexpr index_t kLanes = 4;

// Whether a product is rounded before it is added.
enum class Rounding { kFused, kSeparate };

template <Rounding kRounding = Rounding::kFused>
[[gnu::always_inline]] inline float32x4_t MultiplyAdd(float32x4_t sum, float32x4_t a,
                                                      float32x4_t b) {
  return kRounding == Rounding::kFused ? vfmaq_f32(sum, a, b) : vaddq_f32(sum, vmulq_f32(a, b));
}

// Four values that lie `stride` apart. Reads nothing beyond the last of them.
[[gnu::always_inline]] inline float32x4_t LoadStrided(const float* first, index_t stride) {
  if (stride == 1) return vld1q_f32(first);
  if (stride == 2) {
    const float32x4_t high = vld1q_f32(first + 3);
    return vuzp1q_f32(vld1q_f32(first), vrev64q_f32(high));
  }
  return float32x4_t{first[0], first[stride], first[2 * stride], first[3 * stride]};
}

// (lane 0 + lane 1) + (lane 2 + lane 3)
inline float PairwiseSum(float32x4_t v) {
  return (vgetq_lane_f32(v, 0) + vgetq_lane_f32(v, 1)) +
         (vgetq_lane_f32(v, 2) + vgetq_lane_f32(v, 3));
}

// Calls block<kBlock>(first) if that many of the `count` channels are left, and else block<1>() for
// each that is.
template <int kBlock, typename Block>
void ComputeChannelBlock(index_t first, index_t count, const Block& block) {
  if (first + kBlock <= count) return block.template operator()<kBlock>(first);
  for (index_t channel = first; channel < count; ++channel) block.template operator()<1>(channel);
}

}  // namespace vexa::ops::arm

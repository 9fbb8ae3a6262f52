// Arm's FRECPE, bit for bit: 1 / x with eight fraction bits, from the top nine bits of x's
// significand. Other processors' estimates differ from it, and so does SIMDe's.
//
// The estimate is the reciprocal of the middle of the interval that x's top eight fraction bits
// leave open, rounded to eight fraction bits. One exact division gives it: the quotient lies
// further from a rounding tie than its own error reaches, so rounding it again is exact.
//
// No capture calls what this file declares; only its tests and mydivide_32F, which its tests run,
// do.
#pragma once

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

namespace qohdr::neon {
namespace estimate {

constexpr uint32_t kLowBits = 0x7fff;  // below the eight fraction bits that are kept
constexpr uint32_t kHalf = 0x4000;     // half of the last bit kept
constexpr uint32_t kSign = 0x80000000;
constexpr uint32_t kLargest = 0x7f7fffff;
constexpr uint32_t kLastPlainExponent = 252;  // a larger one has a subnormal reciprocal

// The middle of the interval that the top eight fraction bits of x's bits leave open.
inline float midpoint(uint32_t bits) { return std::bit_cast<float>((bits & ~kLowBits) | kHalf); }

// The bits of a quotient rounded to eight fraction bits.
inline uint32_t rounded(uint32_t quotient) { return (quotient + kHalf) & ~kLowBits; }

// The estimate from x's bits, when x and 1 / x are both normal.
inline float of_normal(uint32_t bits) {
  return std::bit_cast<float>(rounded(std::bit_cast<uint32_t>(1 / midpoint(bits))));
}

// Below kLastPlainExponent exactly where x and its estimate are normal, so that of_normal serves.
inline uint32_t unusual(float x) { return (std::bit_cast<uint32_t>(x) >> 23 & 0xff) - 1; }

}  // namespace estimate

inline float reciprocal_estimate(float x) {
  using namespace estimate;
  // Moves x towards 1, so that neither it nor its reciprocal is subnormal.
  const float scale = std::abs(x) < 1 ? 256.0f : 1 / 256.0f;
  const uint32_t sign = std::bit_cast<uint32_t>(x) & kSign;
  const uint32_t scaled = std::bit_cast<uint32_t>(std::abs(x) * scale);
  // An overflow stays finite, so that rounding cannot make it a NaN; the scale makes it infinite.
  const uint32_t quotient = std::min(std::bit_cast<uint32_t>(1 / midpoint(scaled)), kLargest);
  const float estimate = std::bit_cast<float>(rounded(quotient) | sign) * scale;
  // What 1 / x gives: a quiet NaN for a NaN, and a signed zero for an infinity.
  if (std::isnan(x)) return x + x;
  return std::isinf(x) ? std::bit_cast<float>(sign) : estimate;
}

// Whether reciprocal_estimate(x[i]) is estimate::of_normal of x[i]'s bits for every i below count.
inline bool all_normal_estimates(const float* x, int count) {
  uint32_t most_unusual = 0;
  for (int i = 0; i < count; ++i) most_unusual = std::max(most_unusual, estimate::unusual(x[i]));
  return most_unusual < estimate::kLastPlainExponent;
}

}  // namespace qohdr::neon

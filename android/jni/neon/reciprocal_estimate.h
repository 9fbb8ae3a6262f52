#pragma once

#include <bit>
#include <cmath>
#include <cstdint>

namespace qohdr::neon {

// Arm's FRECPE, bit for bit: 1 / x with eight fraction bits, from the top nine bits of x's
// significand. Other processors' estimates differ from it, and so does SIMDe's.
inline float reciprocal_estimate(float x) {
  // Moves x towards 1, so that neither it nor its reciprocal is subnormal.
  const float scale = std::abs(x) < 1 ? 256.0f : 1 / 256.0f;
  const auto bits = std::bit_cast<uint32_t>(x * scale);

  const int midpoint = 2 * (256 + static_cast<int>(bits >> 15 & 0xff)) + 1;  // in 1/1024
  const int reciprocal = (static_cast<int>(524288.0f / midpoint) + 1) / 2;   // in 1/256
  const uint32_t sign = bits & 0x80000000;
  const uint32_t exponent = 253 - (bits >> 23 & 0xff);
  const auto estimate = std::bit_cast<float>(sign | exponent << 23 | (reciprocal & 0xff) << 15);
  return std::isfinite(x) ? estimate * scale : 1 / x;
}

}  // namespace qohdr::neon

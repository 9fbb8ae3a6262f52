// The integer arithmetic that all layers share. Activations are 16-bit; sums and products are
// 32-bit and wrap, as the vector instructions do.
#pragma once

#include <algorithm>
#include <cstdint>

#include "platform/arm_arithmetic.h"

namespace facecnn {

// A Q15 multiplier m stands for m / 32768.
inline constexpr int kQ15Shift = 15;
inline constexpr float kQ15One = 32768.0f;
inline constexpr int32_t kQ15Half = 16384;

constexpr int32_t WrapToS32(int64_t value) { return static_cast<int32_t>(value); }
constexpr int16_t WrapToS16(int32_t value) { return static_cast<int16_t>(value); }
constexpr int16_t SaturateToS16(int32_t value) {
  return static_cast<int16_t>(std::clamp<int32_t>(value, INT16_MIN, INT16_MAX));
}

// a·b + c modulo 2^32.
constexpr int32_t MulAdd(int32_t a, int32_t b, int32_t c) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b) +
                              static_cast<uint32_t>(c));
}

// These three saturate, and turn NaN into 0.
constexpr int32_t Truncate(double value) { return platform::arm_cast<int32_t>(value); }
// Rounds half up for values that are not negative.
constexpr int32_t AddHalfAndTruncate(float value) { return Truncate(double{value} + 0.5); }
constexpr int32_t RoundHalfAway(float value) {
  return Truncate(double{value} + (value < 0 ? -0.5 : 0.5));
}

constexpr int32_t ToQ15(float value) { return AddHalfAndTruncate(value * kQ15One); }
constexpr int32_t ApplyQ15(int32_t value, int32_t multiplier) {
  return MulAdd(value, multiplier, kQ15Half) >> kQ15Shift;
}

constexpr bool IsValidShift(int32_t shift) { return shift >= 0 && shift < 32; }
// What to add so that a right shift rounds half up.
constexpr int32_t RoundingTerm(int shift) { return shift == 0 ? 0 : 1 << (shift - 1); }

constexpr int DivideUp(int value, int divisor) { return (value + divisor - 1) / divisor; }
constexpr int RoundUp(int value, int multiple) { return DivideUp(value, multiple) * multiple; }

}  // namespace facecnn

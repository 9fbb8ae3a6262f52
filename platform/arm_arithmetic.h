// Arm's answers where C++ leaves integer arithmetic undefined and x86 traps or answers otherwise.
#pragma once

#include <concepts>
#include <limits>
#include <type_traits>

namespace platform {

// Truncates towards zero and saturates; NaN gives 0.
template <std::integral Int, std::floating_point Float>
constexpr Int arm_cast(Float value) {
  using Limits = std::numeric_limits<Int>;
  if (value != value) return 0;
  if (value <= static_cast<Float>(Limits::min())) return Limits::min();
  if (value >= static_cast<Float>(Limits::max())) return Limits::max();
  return static_cast<Int>(value);
}

// Division by zero gives 0, and the one quotient that overflows wraps.
template <std::integral Int>
constexpr Int arm_divide(Int dividend, Int divisor) {
  if (divisor == 0) return 0;
  if constexpr (std::is_signed_v<Int>) {
    if (divisor == -1) return static_cast<Int>(-static_cast<std::make_unsigned_t<Int>>(dividend));
  }
  return dividend / divisor;
}

// The remainder that goes with arm_divide: a divisor of zero leaves the dividend.
template <std::integral Int>
constexpr Int arm_remainder(Int dividend, Int divisor) {
  if (divisor == 0) return dividend;
  if constexpr (std::is_signed_v<Int>) {
    if (divisor == -1) return 0;
  }
  return dividend % divisor;
}

}  // namespace platform

#include "vexa/utils/half.h"

#include <array>
#include <cmath>

namespace vexa {
namespace {

// A half is base + (the float's mantissa >> shift).
struct HalfRule {
  uint16_t base;
  uint8_t shift;
};

constexpr HalfRule RuleFor(int exponent) {
  constexpr uint16_t kSmallestNormal = 0x0400;
  constexpr uint16_t kInfinity = 0x7C00;
  constexpr uint8_t kKeepTenBits = 13;
  constexpr uint8_t kKeepNothing = 24;
  if (exponent < -24) return {0, kKeepNothing};
  if (exponent < -14) {
    return {static_cast<uint16_t>(kSmallestNormal >> (-exponent - 14)),
            static_cast<uint8_t>(-exponent - 1)};
  }
  if (exponent <= 15) return {static_cast<uint16_t>((exponent + 15) << 10), kKeepTenBits};
  return {kInfinity, exponent < 128 ? kKeepNothing : kKeepTenBits};
}

// By the float's biased exponent.
constexpr auto kRules = [] {
  std::array<HalfRule, 256> rules{};
  for (int biased = 0; biased < 256; ++biased) rules[biased] = RuleFor(biased - 127);
  return rules;
}();

}  // namespace

uint16_t FloatToHalf(float value) {
  // Set in every NaN that is made here, as a conversion in hardware does, so that a NaN whose
  // payload lies in the dropped bits does not come out as infinity.
  constexpr uint16_t kQuietBit = 0x0200;
  const auto bits = std::bit_cast<uint32_t>(value);
  const auto [base, shift] = kRules[bits >> 23 & 0xFF];
  const uint16_t result = (bits >> 16 & 0x8000) + base + ((bits & 0x7FFFFF) >> shift);
  return std::isnan(value) ? static_cast<uint16_t>(result | kQuietBit) : result;
}

}  // namespace vexa

#pragma once

#include <bit>
#include <cstdint>

namespace vexa {

// IEEE 754 binary16, for storage: compute in float.
#ifdef __aarch64__
using half = __fp16;
#else
using half = _Float16;
#endif

inline float HalfToFloat(uint16_t bits) { return static_cast<float>(std::bit_cast<half>(bits)); }

// The bits of a DT_HALF element. Unlike a cast to `half` it truncates, so that only values of 2^16
// and above become infinite. A NaN stays a NaN, with the top of its payload.
uint16_t FloatToHalf(float value);

}  // namespace vexa

// Linear quantization: value = scale * (code - zero_point).
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "platform/arm_arithmetic.h"
#include "vexa/parallel/thread_pool.h"

namespace vexa {

// Each code is decoded on its own. With scale 0.5 and zero point 128, code 130 gives 0.5 * 2 =
// 1.0.
template <typename Code, typename Real>
void Dequantize(utils::ThreadPool* pool, const Code* codes, index_t count, float scale,
                int32_t zero_point, Real* values) {
  pool->ParallelFor(count, [=](index_t i) {
    // Widening to 64 bits before the subtraction keeps an int32_t code far from the zero point
    // from overflowing.
    values[i] = static_cast<Real>(scale * static_cast<float>(int64_t{codes[i]} - zero_point));
  });
}

inline void Quantize(utils::ThreadPool* pool, const float* values, index_t count, float scale,
                     int32_t zero_point, uint8_t* codes) {
  pool->ParallelFor(count, [=](index_t i) {
    // The zero point is added before rounding, which decides ties: at scale 0.5 and zero point
    // 128, -0.25 becomes 127.5 and rounds to 128, where rounding -0.5 first would end at 127.
    codes[i] = platform::arm_cast<uint8_t>(std::round(values[i] / scale + zero_point));
  });
}

}  // namespace vexa

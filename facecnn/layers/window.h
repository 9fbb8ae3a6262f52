#pragma once

#include <cstdint>

namespace facecnn {

// Whether the record of a convolution or pooling layer describes a sliding window. The bound is far
// beyond any real network's and keeps index arithmetic within int.
template <class Record>
constexpr bool HasValidWindow(const Record& record) {
  constexpr int kLargest = 255;
  const auto within = [](int32_t value, int least) { return value >= least && value <= kLargest; };
  return within(record.kernel_size, 1) && within(record.pad_size, 0) &&
         within(record.stride_w, 1) && within(record.stride_h, 1);
}

}  // namespace facecnn

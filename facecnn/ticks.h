#pragma once

#include <chrono>

namespace facecnn {

// The monotonic clock in nanoseconds, for timing the detector's steps.
inline double GetTickNanos() {
  const auto now = std::chrono::steady_clock::now().time_since_epoch();
  return std::chrono::duration<double, std::nano>(now).count();
}

}  // namespace facecnn

// The wall clock.
#pragma once

#include <chrono>
#include <cstdint>
#include <ctime>
#include <string>

namespace qohdr {

// Microseconds since the epoch.
inline int64_t now_us() {
  using namespace std::chrono;
  return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

inline double seconds_since(int64_t start_us) {
  return static_cast<double>(now_us() - start_us) / 1e6;
}

// The local time at `time_us`, in a format of strftime.
inline std::string local_time_text(const char* format, int64_t time_us = now_us()) {
  const std::time_t seconds = time_us / 1'000'000;
  std::tm local = {};
  localtime_r(&seconds, &local);
  char text[64];
  return {text, std::strftime(text, sizeof text, format, &local)};
}

}  // namespace qohdr

// The wall clock, for stamps, and the monotonic clock, for durations.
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

// A moment to measure a duration from. It is read from the monotonic clock, so that a change of the
// wall clock during a capture neither cuts its time budget short nor stretches it.
using Moment = std::chrono::steady_clock::time_point;

inline Moment now_moment() { return std::chrono::steady_clock::now(); }

inline double seconds_since(Moment start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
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

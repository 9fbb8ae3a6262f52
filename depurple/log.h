// The module's log and clock. Its lines go to the system log only, under a tag of their own.
#pragma once

#include <utility>

#include "platform/system_log.h"
#include "support/clock.h"

namespace qoa_deblur {

using enum platform::LogPriority;

// Debug lines are written from this level on.
inline constexpr int kDebugLevel = 4;

// The module's log level, which is fixed, and high enough for the debug lines.
constexpr int getLogLevel() { return kDebugLevel; }

__attribute__((format(printf, 2, 3))) void log_line(platform::LogPriority priority,
                                                    const char* format, ...);

// The wall clock.
inline double getCurrentTimeMs() { return static_cast<double>(qohdr::now_us()) / 1000; }

class Stopwatch {
 public:
  // Milliseconds since the start, or since the lap before.
  double lap_ms() {
    const double lap_start = std::exchange(lap_start_, getCurrentTimeMs());
    return lap_start_ - lap_start;
  }

 private:
  double lap_start_ = getCurrentTimeMs();
};

}  // namespace qoa_deblur

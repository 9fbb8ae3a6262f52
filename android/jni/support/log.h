// The log. Lines go to the system log and to standard output; a property sets how many.
// A statement below the level does not evaluate its arguments. Prints go to standard output alone,
// whatever the level, as their text stands.
#pragma once

#include <string>

namespace qohdr {

inline constexpr int kLogLevelError = 1;
inline constexpr int kLogLevelDebug = 8;
inline constexpr int kLogLevelFile = 9;

// "persist.vendor.camera.DUVURIVIRE", read anew at each call. While it is unset the last value
// holds, which starts as 1.
int get_log_level();

// The time of day at UTC+8, to the millisecond.
std::string log_time_text();

enum class LogKind { kDebug, kWarning, kError, kFile, kPrint };

__attribute__((format(printf, 4, 5))) void write_log(LogKind kind, const char* file, int line,
                                                     const char* format, ...);

}  // namespace qohdr

#define HDR_LOG_ALWAYS(kind, ...) \
  ::qohdr::write_log(::qohdr::LogKind::kind, __FILE__, __LINE__, __VA_ARGS__)

#define HDR_LOG_FROM_LEVEL(level, kind, ...)                                    \
  do {                                                                          \
    if (::qohdr::get_log_level() >= (level)) HDR_LOG_ALWAYS(kind, __VA_ARGS__); \
  } while (false)

// Debug lines get their source and line in front and a line feed behind.
#define HDR_LOGD(...) HDR_LOG_FROM_LEVEL(::qohdr::kLogLevelDebug, kDebug, __VA_ARGS__)
#define HDR_LOGD_ALWAYS(...) HDR_LOG_ALWAYS(kDebug, __VA_ARGS__)
#define HDR_LOG_HERE() HDR_LOGD("FILE:%s, LINE:%d", __FILE_NAME__, __LINE__)

// The others are the bare message. A warning's level is 2, 4 or 8.
#define HDR_LOGW(level, ...) HDR_LOG_FROM_LEVEL(level, kWarning, __VA_ARGS__)
#define HDR_LOGE(...) HDR_LOG_FROM_LEVEL(::qohdr::kLogLevelError, kError, __VA_ARGS__)
#define HDR_LOGE_ALWAYS(...) HDR_LOG_ALWAYS(kError, __VA_ARGS__)

// A report that the capture has always printed: no tag, no line feed of its own, no level.
#define HDR_PRINT(...) HDR_LOG_ALWAYS(kPrint, __VA_ARGS__)

// Also appended to the text log on the device.
#define HDR_LOGFILE(...) HDR_LOG_FROM_LEVEL(::qohdr::kLogLevelFile, kFile, __VA_ARGS__)

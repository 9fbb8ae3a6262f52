#pragma once

namespace platform {

// Whether the system log is a place of its own, and not just standard error.
#ifdef __ANDROID__
inline constexpr bool kHasSystemLog = true;
#else
inline constexpr bool kHasSystemLog = false;
#endif

// The values are Android's log priorities.
enum class LogPriority { kVerbose = 2, kDebug, kInfo, kWarning, kError, kFatal };

// Writes one message to Android's log. Elsewhere warnings and worse go to standard error, and the
// rest is dropped unless the property "log.tag" is "V".
void system_log(LogPriority priority, const char* tag, const char* message);

}  // namespace platform

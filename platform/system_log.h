#pragma once

namespace platform {

// The values are Android's log priorities.
enum class LogPriority { kVerbose = 2, kDebug, kInfo, kWarning, kError, kFatal };

// Writes one message to Android's log. Elsewhere warnings and worse go to standard error, and the
// rest is dropped unless the property "log.tag" is "V".
void system_log(LogPriority priority, const char* tag, const char* message);

}  // namespace platform

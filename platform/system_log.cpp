/*
 * Passes a message to Android's log, or elsewhere filters it and prints it to standard error.
 */
#include "platform/system_log.h"

#ifdef __ANDROID__
#include <android/log.h>
#else
#include <cstdio>
#include <string_view>

#include "platform/properties.h"
#endif

namespace platform {

void system_log(LogPriority priority, const char* tag, const char* message) {
#ifdef __ANDROID__
  __android_log_write(static_cast<int>(priority), tag, message);
#else
  if (priority < LogPriority::kWarning && get_property("log.tag") != "V") return;
  // The priority is the index: kWarning is 5 and gives W. The question marks fill 0 and 1, which
  // have no enumerator.
  const char letter = "??VDIWEF"[static_cast<int>(priority)];
  const char* line_end = std::string_view(message).ends_with('\n') ? "" : "\n";
  std::fprintf(stderr, "%c %s: %s%s", letter, tag, message, line_end);
#endif
}

}  // namespace platform

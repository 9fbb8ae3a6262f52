/*
 * Formats a printf-style message into one string and passes it to the system log, dropping debug
 * messages when the level is too low.
 */
#include "depurple/log.h"

#include "support/text.h"

namespace qoa_deblur {

void log_line(platform::LogPriority priority, const char* format, ...) {
  if (priority == kDebug && getLogLevel() < kDebugLevel) return;
  va_list arguments;
  va_start(arguments, format);
  const std::string line = qohdr::vformat_text(format, arguments);
  va_end(arguments);
  platform::system_log(priority, "qoai_deblur deblur_jni", line.c_str());
}

}  // namespace qoa_deblur

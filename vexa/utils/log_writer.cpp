/*
 * Formats log lines for standard output and the system log.
 */
#include "vexa/utils/log_writer.h"

#include <cstdio>
#include <cstring>

#include "platform/system_log.h"
#include "vexa/utils/string_util.h"

namespace vexa::logging {
namespace {

bool IsNamedLevel(LogLevel level) { return level >= INFO && level <= FATAL; }

platform::LogPriority PriorityOf(LogLevel level) {
  using enum platform::LogPriority;
  // Indexed by level - INFO, so the order must follow LogLevel: ERROR is 3 and picks entry 2,
  // kError. An unnamed level counts as an error here, though the printed line marks it 'I'.
  constexpr platform::LogPriority kPriorities[] = {kInfo, kWarning, kError, kFatal};
  return IsNamedLevel(level) ? kPriorities[level - INFO] : kError;
}

}  // namespace

void LogWriter::WriteLogMessage(const char* file, int line, LogLevel level, const char* message) {
  const char letter = IsNamedLevel(level) ? "IWEF"[level - INFO] : 'I';
  std::printf("%c %s:%d] %s\n", letter, file, line, message);
}

void AndroidLogWriter::WriteLogMessage(const char* file, int line, LogLevel level,
                                       const char* message) {
  // The system log gets the bare file name, while the printed line keeps the full path.
  const char* slash = std::strrchr(file, '/');
  const std::string text = MakeString(slash != nullptr ? slash + 1 : file, ":", line, " ", message);
  platform::system_log(PriorityOf(level), "VEXA", text.c_str());
  LogWriter::WriteLogMessage(file, line, level, message);
}

}  // namespace vexa::logging

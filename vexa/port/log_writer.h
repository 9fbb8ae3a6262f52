#pragma once

#include <cstdint>

namespace vexa::logging {

enum LogLevel : int32_t { NO_LEVEL = 0, INFO = 1, WARNING = 2, ERROR = 3, FATAL = 4 };

// Where log lines go. This one prints them on standard output.
class LogWriter {
 public:
  virtual ~LogWriter() = default;
  virtual void WriteLogMessage(const char* file, int line, LogLevel level, const char* message);
};

// Sends each line to the system log as well, under the tag "VEXA".
class AndroidLogWriter : public LogWriter {
 public:
  void WriteLogMessage(const char* file, int line, LogLevel level, const char* message) override;
};

}  // namespace vexa::logging

#pragma once

#include <cstdint>
#include <string>
#include <vector>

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

// What the log takes from the platform environment, which stands above this folder and defines
// them: the writer of every line, the frames of the calling thread that a fatal check prints, and
// the wall-clock time in microseconds.
LogWriter* ProcessLogWriter();
std::vector<std::string> ProcessBackTrace(int max_frames);
int64_t ProcessNowMicros();

}  // namespace vexa::logging

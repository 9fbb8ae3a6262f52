// The engine's log.
//
//   VEXA_LOG(WARNING) << "...";   filtered by VEXA_CPP_MIN_LOG_LEVEL
//   VEXA_VLOG(2) << "...";        formatted only if VEXA_CPP_MIN_VLOG_LEVEL is 2 or more
#pragma once

#include <cstdint>
#include <sstream>
#include <string>
#include <string_view>

#include "vexa/utils/log_writer.h"
#include "vexa/utils/string_util.h"

namespace vexa {
namespace logging {

// "I" or "INFO", "W" or "WARNING" and so on, in any letter case; NO_LEVEL for anything else.
LogLevel ParseLogLevel(const char* text);

bool VerboseLogEnabled(int verbosity);

// One statement in flight; its destruction writes it. A FATAL one ends the process.
class LogMessage : public std::ostringstream {
 public:
  LogMessage(const char* file, int line, LogLevel level);
  ~LogMessage() override;

  std::ostream& stream() { return *this; }

 private:
  const char* file_;
  int line_;
  LogLevel level_;
};

// Writes the text and a backtrace, then aborts.
[[noreturn]] void Fatal(const char* file, int line, const std::string& text);

// Gives both arms of VEXA_VLOG's conditional the type void.
struct Voidify {
  void operator&(const std::ostream&) const {}
};

}  // namespace logging

// Logs the start and the duration of the enclosing block when its verbosity is enabled.
class LatencyLogger {
 public:
  LatencyLogger(int verbosity, std::string_view message);
  ~LatencyLogger();
  LatencyLogger(const LatencyLogger&) = delete;
  LatencyLogger& operator=(const LatencyLogger&) = delete;

 private:
  int verbosity_;
  std::string message_;
  int64_t start_micros_ = 0;
};

}  // namespace vexa

#define VEXA_LOG(level) \
  ::vexa::logging::LogMessage(__FILE__, __LINE__, ::vexa::logging::level).stream()

#define VEXA_VLOG(verbosity)                               \
  !::vexa::logging::VerboseLogEnabled(verbosity) ? (void)0 \
                                                 : ::vexa::logging::Voidify() & VEXA_LOG(INFO)

// Times the rest of the block. The message is only put together when it will be written.
#define VEXA_LATENCY_LOGGER(verbosity, ...)                                                      \
  const ::vexa::LatencyLogger latency_logger(                                                    \
      verbosity, ::vexa::logging::VerboseLogEnabled(verbosity) ? ::vexa::MakeString(__VA_ARGS__) \
                                                               : std::string())

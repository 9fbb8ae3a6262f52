// The engine's log statements and checks.
//
//   VEXA_LOG(WARNING) << "...";         filtered by VEXA_CPP_MIN_LOG_LEVEL
//   VEXA_VLOG(2) << "...";              formatted only if VEXA_CPP_MIN_VLOG_LEVEL is 2 or more
//   VEXA_CHECK(n > 0, "n is ", n);      the engine's own invariant: logs a backtrace and aborts
//   VEXA_REQUIRE(n > 0, "n is ", n);    a model's or caller's mistake: returns VEXA_INVALID_ARGS
//   VEXA_RETURN_IF_ERROR(Step());       hands a failed step's status on
#pragma once

#include <cstdint>
#include <sstream>
#include <string>
#include <string_view>

#include "vexa/port/log_writer.h"
#include "vexa/utils/status.h"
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

// Logs the text as an error and returns it as a VEXA_INVALID_ARGS status.
VexaStatus Refuse(const char* file, int line, std::string text);

template <typename Pointer>
Pointer&& CheckNotNull(const char* file, int line, const char* text, Pointer&& pointer) {
  if (pointer == nullptr) Fatal(file, line, text);
  return std::forward<Pointer>(pointer);
}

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

#define VEXA_FATAL(...) ::vexa::logging::Fatal(__FILE__, __LINE__, ::vexa::MakeString(__VA_ARGS__))

#define VEXA_CHECK(condition, ...)                                            \
  do {                                                                        \
    if (!(condition)) [[unlikely]] {                                          \
      VEXA_FATAL("Check failed: " #condition " " __VA_OPT__(, ) __VA_ARGS__); \
    }                                                                         \
  } while (false)

#define VEXA_CHECK_NOTNULL(pointer) \
  ::vexa::logging::CheckNotNull(__FILE__, __LINE__, "'" #pointer "' Must not be NULL", (pointer))

// A VEXA_INVALID_ARGS status with the given message, which is also logged.
#define VEXA_REFUSE(...) \
  ::vexa::logging::Refuse(__FILE__, __LINE__, ::vexa::MakeString(__VA_ARGS__))

#define VEXA_REQUIRE(condition, ...)                                                  \
  do {                                                                                \
    if (!(condition)) [[unlikely]] {                                                  \
      return VEXA_REFUSE("Check failed: " #condition " " __VA_OPT__(, ) __VA_ARGS__); \
    }                                                                                 \
  } while (false)

#define VEXA_RETURN_IF_ERROR(...)                                                       \
  do {                                                                                  \
    ::vexa::VexaStatus step_status = (__VA_ARGS__);                                     \
    if (!step_status.ok()) [[unlikely]] {                                               \
      VEXA_VLOG(0) << #__VA_ARGS__ " failed with error: " << step_status.information(); \
      return step_status;                                                               \
    }                                                                                   \
  } while (false)

// Times the rest of the block. The message is only put together when it will be written.
#define VEXA_LATENCY_LOGGER(verbosity, ...)                                                      \
  const ::vexa::LatencyLogger latency_logger(                                                    \
      verbosity, ::vexa::logging::VerboseLogEnabled(verbosity) ? ::vexa::MakeString(__VA_ARGS__) \
                                                               : std::string())

/*
 * Filters log statements by two environment variables and passes the rest to the process's writer.
 * A LogMessage collects its text and is written on destruction, while a fatal one goes through
 * Fatal and aborts.
 */
#include "vexa/utils/logging.h"

#include <strings.h>

#include <cstdio>
#include <cstdlib>

#include "vexa/utils/environment.h"

namespace vexa {
namespace logging {
namespace {

constexpr int kMaxBacktraceFrames = 50;

LogLevel MinLogLevel() {
  // Read once, so later changes to the variable have no effect. Unset, it parses to NO_LEVEL,
  // which lets every named level through.
  static const LogLevel level = ParseLogLevel(ReadEnvVariable("VEXA_CPP_MIN_LOG_LEVEL").c_str());
  return level;
}

int MaxVerbosity() {
  // atoi yields 0 for an empty value, so verbosity 0 is on by default.
  static const int verbosity = std::atoi(ReadEnvVariable("VEXA_CPP_MIN_VLOG_LEVEL").c_str());
  return verbosity;
}

void Write(const char* file, int line, LogLevel level, const std::string& text) {
  ProcessLogWriter()->WriteLogMessage(file, line, level, text.c_str());
}

}  // namespace

LogLevel ParseLogLevel(const char* text) {
  if (text == nullptr) return NO_LEVEL;
  constexpr struct {
    const char* letter;
    const char* word;
    LogLevel level;
  } kNames[] = {
      {"I", "INFO", INFO}, {"W", "WARNING", WARNING}, {"E", "ERROR", ERROR}, {"F", "FATAL", FATAL}};
  for (const auto& name : kNames) {
    if (strcasecmp(text, name.letter) == 0 || strcasecmp(text, name.word) == 0) return name.level;
  }
  return NO_LEVEL;
}

bool VerboseLogEnabled(int verbosity) {
  // Verbose lines are written at INFO, so a minimum of WARNING silences them at any verbosity.
  return verbosity <= MaxVerbosity() && MinLogLevel() <= INFO;
}

LogMessage::LogMessage(const char* file, int line, LogLevel level)
    : file_(file), line_(line), level_(level) {}

LogMessage::~LogMessage() {
  // Comes before the filter, so no minimum level can hold back a fatal message.
  if (level_ == FATAL) Fatal(file_, line_, str());
  if (level_ >= MinLogLevel()) Write(file_, line_, level_, str());
}

void Fatal(const char* file, int line, const std::string& text) {
  Write(file, line, FATAL, text);
  const std::vector<std::string> frames = ProcessBackTrace(kMaxBacktraceFrames);
  if (!frames.empty()) Write(file, line, FATAL, "backtrace:");
  for (const std::string& frame : frames) Write(file, line, FATAL, " " + frame);
  // abort need not flush stdio, and the lines just printed could be lost.
  std::fflush(stdout);
  std::abort();
}

}  // namespace logging

LatencyLogger::LatencyLogger(int verbosity, std::string_view message) : verbosity_(verbosity) {
  // Leaves the start time at 0. The destructor repeats this test on the same cached settings, so
  // that 0 is not reported.
  if (!logging::VerboseLogEnabled(verbosity_)) return;
  message_ = message;
  start_micros_ = logging::ProcessNowMicros();
  VEXA_LOG(INFO) << message_ << " started";
}

LatencyLogger::~LatencyLogger() {
  VEXA_VLOG(verbosity_) << message_ << " latency: " << logging::ProcessNowMicros() - start_micros_
                        << " us";
}

}  // namespace vexa

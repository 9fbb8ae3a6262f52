/*
 * Logs refusals and throws them, and logs the steps that failed.
 */
#include "vexa/utils/check.h"

namespace vexa::internal {

void Refuse(const char* file, int line, std::string text) {
  // The temporary writes its line when this statement ends, before the next one moves the text
  // away.
  logging::LogMessage(file, line, logging::ERROR).stream() << text;
  throw StatusError({VEXA_INVALID_ARGS, std::move(text)});
}

void LogFailedStep(const char* file, int line, const char* step, const VexaStatus& status) {
  if (!logging::VerboseLogEnabled(0)) return;
  logging::LogMessage(file, line, logging::INFO).stream()
      << step << " failed with error: " << status.information();
}

}  // namespace vexa::internal

/*
 * Builds the readable text of a status from its code and message.
 */
#include "vexa/utils/status.h"

namespace vexa {
namespace {

std::string CodeText(VexaStatus::Code code) {
  switch (code) {
    case VEXA_SUCCESS:
      return "Success";
    case VEXA_INVALID_ARGS:
      return "Invalid Arguments";
    case VEXA_OUT_OF_RESOURCES:
      return "Out of resources";
    case VEXA_UNSUPPORTED:
      return "Unsupported";
    case VEXA_RUNTIME_ERROR:
      return "Runtime error";
  }
  // Reached by a value outside the enumerators: 7 cast to `Code` gives "7".
  return std::to_string(code);
}

}  // namespace

std::string VexaStatus::information() const {
  return message_.empty() ? CodeText(code_) : CodeText(code_) + ": " + message_;
}

}  // namespace vexa

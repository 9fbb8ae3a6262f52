#pragma once

#include <cstdint>
#include <string>
#include <utility>

namespace vexa {

// The result of every fallible operation of the engine: a code and an optional message.
class [[nodiscard]] VexaStatus {
 public:
  enum Code : int32_t {
    VEXA_SUCCESS = 0,
    VEXA_INVALID_ARGS = 1,
    VEXA_OUT_OF_RESOURCES = 2,
    VEXA_UNSUPPORTED = 3,
    VEXA_RUNTIME_ERROR = 4,
  };

  VexaStatus() = default;
  VexaStatus(Code code) : code_(code) {}  // NOLINT: a code is returned as a status
  VexaStatus(Code code, std::string message) : code_(code), message_(std::move(message)) {}

  Code code() const { return code_; }
  bool ok() const { return code_ == VEXA_SUCCESS; }

  // The code's text, followed by ": " and the message when there is one.
  std::string information() const;

  // Messages play no part in a comparison.
  bool operator==(const VexaStatus& other) const { return code_ == other.code_; }

 private:
  Code code_ = VEXA_SUCCESS;
  std::string message_;
};

using enum VexaStatus::Code;

}  // namespace vexa

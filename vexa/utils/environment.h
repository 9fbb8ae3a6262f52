// The engine's environment variables.
#pragma once

#include <string>

#include "platform/environment.h"

namespace vexa {

// Empty if it is not set.
inline std::string ReadEnvVariable(const char* name) {
  return platform::environment_variable(name);
}

// A switch is on only if its value is exactly "1".
inline bool IsEnvSwitchOn(const char* name) { return ReadEnvVariable(name) == "1"; }

// A flag is looser than a switch: any value but one that is empty or starts with '0' turns it on,
// so that "yes" and "10" do and "00" does not.
inline bool IsEnvFlagOn(const char* name) {
  const std::string value = ReadEnvVariable(name);
  return !value.empty() && value.front() != '0';
}

}  // namespace vexa

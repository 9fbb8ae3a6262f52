// The engine's environment variables.
#pragma once

#include <cstdlib>
#include <string>

namespace vexa {

// Empty if it is not set.
inline std::string ReadEnvVariable(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

// A switch is on only if its value is exactly "1".
inline bool IsEnvSwitchOn(const char* name) { return ReadEnvVariable(name) == "1"; }

}  // namespace vexa

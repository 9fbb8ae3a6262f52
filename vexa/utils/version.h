#pragma once

#include <string_view>

namespace vexa {

inline const char* GetVexaVersion() {
  // The marker lets `strings` find the version in a shipped library.
  constexpr std::string_view kMarker = "VEXAVER-";
  static constexpr char kMarkedVersion[] = "VEXAVER-v1.1.1-0-g3d81b6e";
  return kMarkedVersion + kMarker.size();
}

}  // namespace vexa

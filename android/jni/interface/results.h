// What the exported functions answer, and the barrier that keeps exceptions from the host.
#pragma once

#include <exception>

#include "support/log.h"

namespace qohdr {

inline constexpr int kDone = 0;
inline constexpr int kFailed = -1;

// The result of `call`, or kFailed if it throws.
template <typename Call>
auto catching(const char* name, Call call) -> decltype(call()) {
  try {
    return call();
  } catch (const std::exception& error) {
    HDR_LOGE_ALWAYS("qohdr, %s failed: %s\n", name, error.what());
  } catch (...) {
    HDR_LOGE_ALWAYS("qohdr, %s failed\n", name);
  }
  return static_cast<decltype(call())>(kFailed);
}

}  // namespace qohdr

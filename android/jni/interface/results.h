// What the exported functions answer, and the barrier that keeps exceptions from the host.
#pragma once

#include <exception>
#include <type_traits>

#include "support/host_callback.h"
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

// The way into the library for an exported function named `name`: kFailed at once where a callback
// of the host calls it (the capture that runs the callback would wait for this call, and it for the
// capture), else what `catching` answers. A `call` that answers nothing gives kDone.
template <typename Call>
auto exported_entry(const char* name, Call call) {
  using Result = std::conditional_t<std::is_void_v<decltype(call())>, int, decltype(call())>;
  if (refuses_call_from_host_callback(name)) return static_cast<Result>(kFailed);
  if constexpr (std::is_void_v<decltype(call())>) {
    catching(name, call);
    return Result{kDone};
  } else {
    return catching(name, call);
  }
}

}  // namespace qohdr

// The host's callbacks run inside its capture. A call of the library made from one of them that
// waited for that capture would wait for ever, so the entries refuse it at once instead.
#pragma once

namespace qohdr {

// Marks the calling thread for as long as a callback of the host runs on it.
class HostCallbackScope {
 public:
  HostCallbackScope() { ++depth_; }
  HostCallbackScope(const HostCallbackScope&) = delete;
  ~HostCallbackScope() { --depth_; }

  static bool active() { return depth_ > 0; }

 private:
  static inline thread_local int depth_ = 0;
};

// True, with an error line, where `entry` is called from a callback of the host.
bool refuses_call_from_host_callback(const char* entry);

}  // namespace qohdr

#pragma once

#include <atomic>

namespace qohdr {

// A lock for a few instructions: it never sleeps.
class SpinLock {
 public:
  void lock() {
    while (held_.test_and_set(std::memory_order_acquire)) {
    }
  }
  void unlock() { held_.clear(std::memory_order_release); }

 private:
  std::atomic_flag held_;
};

}  // namespace qohdr

#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

namespace vexa::utils {

// Spins until `done()` holds or the time is up, and tells which. Waking a sleeping thread takes
// longer than most of the engine's loops. A spinner that finds a long gap between two readings of
// the clock has had its core taken away: the device is busy, and there a thread that sleeps is
// woken sooner than one that spins is given its core back, so it stops.
template <typename Predicate>
bool SpinWait(const Predicate& done, std::chrono::nanoseconds limit) {
  constexpr int kSpinsPerClockRead = 1000;             // a few microseconds
  constexpr std::chrono::microseconds kLostCore(100);  // far more than those spins take
  auto last_read = std::chrono::steady_clock::now();
  const auto deadline = last_read + limit;
  for (;;) {
    for (int spin = 0; spin < kSpinsPerClockRead; ++spin) {
      if (done()) return true;
    }
    const auto now = std::chrono::steady_clock::now();
    if (now > deadline || now - last_read > kLostCore) return false;
    last_read = now;
  }
}

// A latch that can be armed again, and whose waiter spins before it sleeps.
class CountDownLatch {
 public:
  explicit CountDownLatch(std::chrono::nanoseconds spin_time) : spin_time_(spin_time) {}

  void Reset(int64_t count) { count_ = count; }

  void CountDown() {
    if (--count_ != 0) return;
    const std::lock_guard lock(mutex_);
    reached_zero_.notify_all();
  }

  void Wait() {
    const auto done = [this] { return count_ == 0; };
    if (SpinWait(done, spin_time_)) return;
    std::unique_lock lock(mutex_);
    reached_zero_.wait(lock, done);
  }

 private:
  std::chrono::nanoseconds spin_time_;
  std::atomic<int64_t> count_ = 0;
  std::mutex mutex_;
  std::condition_variable reached_zero_;
};

}  // namespace vexa::utils

#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

namespace vexa::utils {

// Spins until `done()` holds or the time is up, and tells which. Waking a sleeping thread takes
// longer than most of the engine's loops. Now and then it lets another thread have the core, which
// on a busy device may be the very thread that it waits for.
template <typename Predicate>
bool SpinWait(const Predicate& done, std::chrono::nanoseconds limit) {
  constexpr int kSpinsPerClockRead = 1000;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  do {
    for (int spin = 0; spin < kSpinsPerClockRead; ++spin) {
      if (done()) return true;
    }
    std::this_thread::yield();
  } while (std::chrono::steady_clock::now() <= deadline);
  return false;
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

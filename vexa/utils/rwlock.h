#pragma once

#include <condition_variable>
#include <mutex>
#include <shared_mutex>

namespace vexa {

// A reader-writer lock that prefers writers: while one waits, no new reader gets in.
class RWMutex {
 public:
  void lock_shared() {
    std::unique_lock lock(mutex_);
    readers_turn_.wait(lock, [this] { return waiting_writers_ == 0 && holders_ != kWriter; });
    ++holders_;
  }

  void unlock_shared() {
    const std::lock_guard lock(mutex_);
    if (--holders_ == 0) writers_turn_.notify_one();
  }

  void lock() {
    std::unique_lock lock(mutex_);
    ++waiting_writers_;
    writers_turn_.wait(lock, [this] { return holders_ == 0; });
    --waiting_writers_;
    holders_ = kWriter;
  }

  void unlock() {
    const std::lock_guard lock(mutex_);
    holders_ = 0;
    if (waiting_writers_ > 0) {
      writers_turn_.notify_one();
    } else {
      readers_turn_.notify_all();
    }
  }

 private:
  static constexpr int kWriter = -1;
  int holders_ = 0;  // the number of readers inside, or kWriter
  int waiting_writers_ = 0;
  std::mutex mutex_;
  std::condition_variable readers_turn_;
  std::condition_variable writers_turn_;
};

using ReadLock = std::shared_lock<RWMutex>;
using WriteLock = std::unique_lock<RWMutex>;

}  // namespace vexa

#pragma once

#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "vexa/utils/count_down_latch.h"
#include "vexa/utils/function_ref.h"
#include "vexa/utils/math.h"

namespace vexa::utils {

// The threads behind a `ThreadPool`. Each gets a block of a run's tasks and works through it from
// the front; then it steals from the back of the others' blocks. Thread 0 is the caller of `Run`.
class WorkerTeam {
 public:
  using Task = FunctionRef<void(index_t)>;

  // Returns when every worker has pinned itself to `cpu_cores`, if there are any.
  WorkerTeam(int thread_count, const std::vector<size_t>& cpu_cores);
  ~WorkerTeam();

  // Calls `task` once for every index below `count`.
  void Run(index_t count, Task task);

 private:
  static constexpr size_t kCacheLineBytes = 64;

  // A thread's tasks. Lowering `range_len` claims one; the claimant then moves either end.
  struct alignas(kCacheLineBytes) ThreadInfo {
    std::atomic<index_t> range_start;
    std::atomic<index_t> range_end;
    std::atomic<index_t> range_len;

    bool Claim() { return range_len > 0 && range_len-- > 0; }
  };

  void Work(size_t thread, const std::vector<size_t>& cpu_cores);
  void RunTasks(size_t thread);
  void Announce(uint64_t event);
  void Stop();

  static constexpr uint64_t kShutDown = ~uint64_t{0};
  std::atomic<uint64_t> event_ = 0;  // the number of the latest run, or kShutDown
  std::mutex event_mutex_;
  std::condition_variable event_cond_;
  CountDownLatch count_down_latch_;  // the workers that are still busy with the event

  std::mutex run_mutex_;
  const Task* task_ = nullptr;
  std::mutex error_mutex_;
  std::exception_ptr error_;  // the first of the run

  std::vector<ThreadInfo> thread_infos_;
  std::vector<std::thread> threads_;
};

}  // namespace vexa::utils

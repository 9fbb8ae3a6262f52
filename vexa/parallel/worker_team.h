#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "vexa/parallel/count_down_latch.h"
#include "vexa/utils/function_ref.h"
#include "vexa/utils/math.h"

namespace vexa::utils {

// Whether a run showed the team to be worth its runs, or too little to tell.
enum class RunVerdict { kTooShort, kPaid, kUnpaid };

// One run of a `WorkerTeam`, as its caller timed it.
struct RunRecord {
  index_t tasks;
  index_t own_tasks;                   // those that the caller ran
  bool woke_workers;                   // some were asleep when it began
  std::chrono::nanoseconds own_share;  // until the caller found no task left to claim
  std::chrono::nanoseconds own_time;   // the processor time of the caller's tasks
  std::chrono::nanoseconds run_time;   // until the last task returned
};

// Unpaid when the workers did not get their cores: the caller waited for a worker put aside, lost
// its own core, or had to run the tasks of workers that never came.
RunVerdict JudgeRun(const RunRecord& run);

// The threads behind a `ThreadPool`. Each gets a block of a run's tasks and works through it from
// the front; then it steals from the back of the others' blocks. Thread 0 is the caller of `Run`.
//
// A run ends when its last task has finished, not when every worker has seen it: a worker that the
// system has put aside finds its block emptied by the others, and joins a later run instead. One
// that the system put aside while it held a task makes the run wait for it; after such a wait, or a
// run that the workers joined too late to speed it up, the caller runs some loops alone.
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

  // A thread's tasks in one run: [range_start, range_end), of which `unclaimed` has the run's
  // number in its upper half and the number of tasks still to be claimed in its lower half.
  // Claiming one lowers that number; the claimant then moves either end.
  struct alignas(kCacheLineBytes) ThreadInfo {
    std::atomic<index_t> range_start;
    std::atomic<index_t> range_end;
    std::atomic<uint64_t> unclaimed;

    // Fails once the run is over, or the block empty.
    bool Claim(uint32_t run);
  };

  // Gives each thread its block of the run's tasks, in order, to be claimed under `run`.
  void DealBlocks(index_t count, uint32_t run);
  // An unpaid run doubles the span of runs alone and starts it; a paid one halves it.
  void AdjustAloneSpan(RunVerdict verdict);
  // Makes the next loops, as many as the span has grown to, run on the caller alone.
  void RunAloneFromNow();
  void RunAlone(index_t count, const Task& task);
  void Work(size_t thread, const std::vector<size_t>& cpu_cores);
  // Takes tasks of `run` for as long as there are any, and tells how many it took.
  index_t RunTasks(size_t thread, uint32_t run);
  void Finish(const Task& task, index_t index);
  void Announce(uint64_t event);
  void Stop();

  static constexpr uint64_t kShutDown = ~uint64_t{0};
  std::atomic<uint64_t> event_ = 0;  // the number of the latest run, or kShutDown
  std::mutex event_mutex_;
  std::condition_variable event_cond_;
  std::atomic<int> sleepers_ = 0;  // the workers that wait on event_cond_, or are about to
  CountDownLatch started_;         // the workers that have yet to pin themselves

  std::mutex run_mutex_;
  const Task* task_ = nullptr;
  CountDownLatch unfinished_;  // the tasks of the run that have yet to return
  std::mutex error_mutex_;
  std::exception_ptr error_;  // the first of the run
  int alone_span_ = 0;        // the runs alone after the latest run that the team did not pay for
  int runs_alone_left_ = 0;
  std::chrono::steady_clock::time_point last_wake_;  // of sleeping workers, by a run

  std::vector<ThreadInfo> thread_infos_;
  std::vector<std::thread> threads_;
};

}  // namespace vexa::utils

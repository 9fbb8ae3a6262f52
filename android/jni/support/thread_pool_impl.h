#pragma once

#include <condition_variable>
#include <deque>
#include <exception>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

#include "support/spin_lock.h"
#include "support/thread_pool.h"

namespace qohdr {

// Two queues, first in first out: the ordinary one under mutex_, and that of busy mode under
// spin_lock_. mutex_ is taken first, and no lock is held while a task runs.
class ThreadPoolImpl final : public ThreadPool {
 public:
  ThreadPoolImpl(int n_threads, bool allow_busy_mode);
  ~ThreadPoolImpl() override;

  void enterBusyMode(int n_busy_threads) override;
  void leaveBusyMode() override;
  TaskId run(Task task) override;
  void waitAll() override;
  void wait(const std::vector<TaskId>& ids, bool help) override;
  void waitOne(TaskId id, bool help) override { wait({id}, help); }
  int numThreads() const override { return n_threads_; }
  void shutdown() override;

 private:
  using Failures = std::map<TaskId, std::exception_ptr>;  // until somebody waits for them
  struct PoolTask {
    Task body;
    TaskId id;
    // Made when the task is queued, so that keeping its exception needs no memory: a task may well
    // fail for the lack of it.
    Failures::node_type failure;
  };
  struct Queue {
    std::deque<PoolTask> tasks;
    std::set<TaskId> pending_ids;  // queued or running

    void push(PoolTask task);
    std::optional<PoolTask> pop();
  };
  using Lock = std::unique_lock<std::mutex>;
  using Selection = std::function<bool(TaskId)>;

  void threadEntry(int index);
  void execute(PoolTask& task);
  template <typename QueueLock>
  bool run_next_task(Queue& queue, QueueLock& lock);
  bool run_ordinary_task(Lock& lock);
  bool run_busy_task();
  bool run_leftover_busy_task(Lock& lock);
  void poll_while_busy();
  void wait_for(const Selection& selected, bool help);
  void rethrow_first_failure(const Selection& selected);

  const int n_threads_;
  const bool allow_busy_mode_;

  std::mutex mutex_;
  std::condition_variable work_cv_;  // idle workers sleep here
  std::condition_variable done_cv_;  // waiters sleep here
  Queue ordinary_;
  Failures failures_;
  TaskId next_task_id_ = 1;
  bool shutdown_ = false;
  bool busy_mode_ = false;
  int nBusyThreads_ = 0;  // busy slots that no worker has taken yet

  SpinLock spin_lock_;
  Queue busy_;
  bool busy_mode_sl_ = false;

  std::vector<std::thread> threads_;
};

}  // namespace qohdr

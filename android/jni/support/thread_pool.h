// The workers that run a capture's side tasks. Most code wants a TaskGroup.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

namespace qohdr {

using Task = std::function<void()>;
using TaskId = int64_t;

// A wait rethrows the first exception of the tasks that it waited for, once all of them are over.
class ThreadPool {
 public:
  // Seven workers; busy mode is not allowed.
  static ThreadPool& instance();

  // In busy mode up to three workers poll for new tasks instead of sleeping. Both calls do nothing
  // in a pool that does not allow it.
  virtual void enterBusyMode(int n_busy_threads) = 0;
  virtual void leaveBusyMode() = 0;

  // Ids count from 1. A pool without workers runs the task at once and returns 0.
  virtual TaskId run(Task task) = 0;

  // With `help`, and always in waitAll, the caller runs queued tasks while it waits: any task, not
  // only its own.
  virtual void waitAll() = 0;
  virtual void wait(const std::vector<TaskId>& ids, bool help) = 0;
  virtual void waitOne(TaskId id, bool help) = 0;

  virtual int numThreads() const = 0;

  // Lets the workers finish the queue, and joins them.
  virtual void shutdown() = 0;

  virtual ~ThreadPool() = default;
};

// Tasks that end before their scope does. Declare the group after everything that its tasks use.
class TaskGroup {
 public:
  explicit TaskGroup(ThreadPool& pool = ThreadPool::instance()) : pool_(pool) {}
  TaskGroup(const TaskGroup&) = delete;
  TaskGroup& operator=(const TaskGroup&) = delete;

  // Waits too, but can only log a task's exception: call wait() on the way that succeeds.
  ~TaskGroup();

  void run(Task task);

  // Returns when all tasks are over, and rethrows the first exception among them. A task that waits
  // for tasks of its own should help, or all workers may end up waiting.
  void wait(bool help = false);

 private:
  ThreadPool& pool_;
  std::vector<TaskId> ids_;
};

// Calls body(i) for each i below `count`, side by side: the pool takes all but the first, which the
// caller runs before it helps with the rest.
template <typename Body>
void run_side_by_side(int count, const Body& body) {
  TaskGroup group;
  for (int i = 1; i < count; ++i) group.run([&body, i] { body(i); });
  if (count > 0) body(0);
  group.wait(true);
}

// Runs each of `tasks` side by side: the pool takes all but the first, which the caller runs before
// it helps with the rest.
template <typename... Tasks>
void run_each_side_by_side(const Tasks&... tasks) {
  const std::array<std::function<void()>, sizeof...(Tasks)> each{tasks...};
  run_side_by_side(static_cast<int>(each.size()), [&each](int k) { each[k](); });
}

// Busy mode for the length of a scope.
class BusyMode {
 public:
  explicit BusyMode(int n_busy_threads, ThreadPool& pool = ThreadPool::instance()) : pool_(pool) {
    pool_.enterBusyMode(n_busy_threads);
  }
  BusyMode(const BusyMode&) = delete;
  BusyMode& operator=(const BusyMode&) = delete;
  ~BusyMode() { pool_.leaveBusyMode(); }

 private:
  ThreadPool& pool_;
};

}  // namespace qohdr

/*
 * Runs queued tasks on a fixed set of threads, and on waiting callers that help. An id stays in
 * its queue's pending_ids from push until the task is over, and waiters watch those sets rather
 * than the tasks. A failure is stored before its id is erased, so a waiter that sees the id gone
 * can find the exception. Ordinary work sleeps and wakes through condition variables; busy work is
 * polled for.
 */
#include "support/thread_pool_impl.h"

#include <algorithm>

#include "support/check.h"
#include "support/log.h"

namespace qohdr {
namespace {

template <typename Map>
typename Map::node_type node_for(typename Map::key_type key) {
  // A map node can only be made inside a map, so one is made in a temporary map and taken out.
  Map holder;
  return holder.extract(holder.try_emplace(key).first);
}

}  // namespace

void ThreadPoolImpl::Queue::push(PoolTask task) {
  tasks.push_back(std::move(task));
  pending_ids.insert(tasks.back().id);
}

std::optional<ThreadPoolImpl::PoolTask> ThreadPoolImpl::Queue::pop() {
  // The id is left in pending_ids, as the task is about to run and not yet over.
  if (tasks.empty()) return std::nullopt;
  PoolTask task = std::move(tasks.front());
  tasks.pop_front();
  return task;
}

ThreadPoolImpl::ThreadPoolImpl(int n_threads, bool allow_busy_mode)
    : n_threads_(n_threads), allow_busy_mode_(allow_busy_mode && n_threads > 0) {
  try {
    for (int i = 0; i < n_threads; ++i)
      threads_.emplace_back(&ThreadPoolImpl::threadEntry, this, i);
  } catch (...) {
    // The destructor does not run when a constructor throws, and destroying a thread that is still
    // joinable would end the process.
    shutdown();
    throw;
  }
}

ThreadPoolImpl::~ThreadPoolImpl() { shutdown(); }

void ThreadPoolImpl::shutdown() {
  {
    // The flags change under the mutex, so a worker cannot miss the notification between its check
    // and its sleep. A second call finds no threads left to join.
    const Lock lock(mutex_);
    shutdown_ = true;
    busy_mode_ = false;
    const std::lock_guard spin(spin_lock_);
    busy_mode_sl_ = false;
  }
  work_cv_.notify_all();
  for (std::thread& thread : threads_) thread.join();
  threads_.clear();
}

void ThreadPoolImpl::enterBusyMode(int n_busy_threads) {
  if (!allow_busy_mode_) return;
  HDR_LOGD("----TP: enterBusyMode()");
  QO_ASSERT(n_busy_threads > 0);
  QO_ASSERT(n_busy_threads <= 3);
  const Lock lock(mutex_);
  QO_ASSERT(!busy_mode_);
  busy_mode_ = true;
  nBusyThreads_ = std::min(n_threads_, n_busy_threads);
  const std::lock_guard spin(spin_lock_);
  busy_mode_sl_ = true;
  for (int i = 0; i < n_busy_threads; ++i) work_cv_.notify_one();
}

void ThreadPoolImpl::leaveBusyMode() {
  if (!allow_busy_mode_) return;
  HDR_LOGD("----TP: leaveBusyMode()");
  const Lock lock(mutex_);
  QO_ASSERT(busy_mode_);
  busy_mode_ = false;
  nBusyThreads_ = 0;
  const std::lock_guard spin(spin_lock_);
  busy_mode_sl_ = false;
  work_cv_.notify_all();
}

TaskId ThreadPoolImpl::run(Task task) {
  if (n_threads_ < 1) {
    // An exception goes straight to the caller here, and is not kept for a wait.
    task();
    return 0;
  }
  const Lock lock(mutex_);
  const TaskId id = next_task_id_++;
  // Allocates before anything is queued, so a failure here leaves both queues as they were.
  PoolTask queued = {std::move(task), id, node_for<Failures>(id)};
  if (busy_mode_) {
    const std::lock_guard spin(spin_lock_);
    // Nobody is notified: the workers in poll_while_busy look at the queue themselves.
    busy_.push(std::move(queued));
  } else {
    ordinary_.push(std::move(queued));
    work_cv_.notify_one();
  }
  return id;
}

void ThreadPoolImpl::waitAll() {
  wait_for([](TaskId) { return true; }, /*help=*/true);
}

void ThreadPoolImpl::wait(const std::vector<TaskId>& ids, bool help) {
  wait_for([&](TaskId id) { return std::ranges::find(ids, id) != ids.end(); }, help);
}

void ThreadPoolImpl::threadEntry(int index) {
  Lock lock(mutex_);
  while (true) {
    // Takes one of the slots that enterBusyMode opened; workers that find none left sleep in the
    // next branch.
    if (busy_mode_ && nBusyThreads_ > 0) {
      HDR_LOGD("----TP: thread %d in busy mode, nBusyThreads_=%d ", index, nBusyThreads_);
      --nBusyThreads_;
      lock.unlock();
      poll_while_busy();
      lock.lock();
    } else if (busy_mode_) {
      if (!ordinary_.tasks.empty())
        HDR_LOGD("----TP: thread %d in busy mode, but not busy ", index);
      work_cv_.wait(lock);
    } else if (!run_ordinary_task(lock) && !run_leftover_busy_task(lock)) {
      if (shutdown_) return;
      work_cv_.wait(lock);
    }
  }
}

// What the task captured is released before anybody learns that it is over.
void ThreadPoolImpl::execute(PoolTask& task) {
  try {
    task.body();
  } catch (...) {
    task.failure.mapped() = std::current_exception();
    // Takes mutex_ itself, so execute must be called without it.
    const Lock lock(mutex_);
    failures_.insert(std::move(task.failure));
  }
  task.body = nullptr;
}

// `lock` holds the queue's own lock, which is let go while the task runs.
template <typename QueueLock>
bool ThreadPoolImpl::run_next_task(Queue& queue, QueueLock& lock) {
  std::optional<PoolTask> task = queue.pop();
  if (!task) return false;
  lock.unlock();
  execute(*task);
  lock.lock();
  queue.pending_ids.erase(task->id);
  return true;
}

bool ThreadPoolImpl::run_ordinary_task(Lock& lock) {
  if (!run_next_task(ordinary_, lock)) return false;
  // Wakes every waiter, since each one waits for its own selection of ids.
  done_cv_.notify_all();
  return true;
}

bool ThreadPoolImpl::run_busy_task() {
  std::unique_lock spin(spin_lock_);
  return run_next_task(busy_, spin);
}

// Busy mode may end before any worker has woken to take its slot.
bool ThreadPoolImpl::run_leftover_busy_task(Lock& lock) {
  // The guard lasts for this if statement alone; run_busy_task takes the same lock again, and a
  // SpinLock cannot be taken twice by one thread.
  if (const std::lock_guard spin(spin_lock_); busy_.tasks.empty()) return false;
  lock.unlock();
  run_busy_task();
  lock.lock();
  // True even if another thread got the task first; the worker then just looks again.
  return true;
}

void ThreadPoolImpl::poll_while_busy() {
  while (true) {
    // The queue is tried before the flag, so tasks already queued are run even after busy mode has
    // ended.
    if (run_busy_task()) continue;
    const std::lock_guard spin(spin_lock_);
    if (!busy_mode_sl_) return;
  }
}

// Ordinary tasks do not start during busy mode, so they are not waited for then.
void ThreadPoolImpl::wait_for(const Selection& selected, bool help) {
  const auto has_busy_task = [&] {
    const std::lock_guard spin(spin_lock_);
    return std::ranges::any_of(busy_.pending_ids, selected);
  };
  // Busy tasks signal nobody when they end, so this polls until their ids are gone.
  while (has_busy_task()) {
    if (help) run_busy_task();
  }

  Lock lock(mutex_);
  while (!busy_mode_ && std::ranges::any_of(ordinary_.pending_ids, selected)) {
    // A helper sleeps only once the queue is empty, when the tasks it still waits for are running
    // on other threads.
    if (!help || !run_ordinary_task(lock)) done_cv_.wait(lock);
  }
  rethrow_first_failure(selected);
}

void ThreadPoolImpl::rethrow_first_failure(const Selection& selected) {
  std::exception_ptr first;
  // The map is ordered by id, so the first failure is that of the lowest id, not the earliest in
  // time. If task 5 fails before task 3, waiting for both rethrows the exception of 3 and drops
  // that of 5. Failures outside the selection stay for their own waiters.
  std::erase_if(failures_, [&](const auto& failure) {
    if (!selected(failure.first)) return false;
    if (!first) first = failure.second;
    return true;
  });
  if (first) std::rethrow_exception(first);
}

}  // namespace qohdr

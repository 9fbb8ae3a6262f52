#include "vexa/utils/worker_team.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "vexa/port/env.h"
#include "vexa/utils/check.h"

namespace vexa::utils {
namespace {

constexpr std::chrono::milliseconds kSpinTime(2);
constexpr uint64_t kCountMask = std::numeric_limits<uint32_t>::max();

// A run in which the caller, done with every task it could claim, waits longer than this and than
// twice its own share for the tasks that others hold, has met a worker that the system put aside in
// the middle of a task: on a device so busy a thread of its own serves a loop better than a team.
// The caller then runs a number of loops alone, which doubles with each such run and halves with
// each plain run of the team, and tries the team again after them. That the caller itself loses its
// core says nothing of the team: it would lose it as well alone.
constexpr std::chrono::microseconds kLongestPlainWait(100);
constexpr int kFirstRunsAlone = 4;
constexpr int kMostRunsAlone = 256;

}  // namespace

bool WorkerTeam::ThreadInfo::Claim(uint32_t run) {
  uint64_t word = unclaimed;
  while (word >> 32 == run && (word & kCountMask) != 0) {
    if (unclaimed.compare_exchange_weak(word, word - 1)) return true;
  }
  return false;
}

WorkerTeam::WorkerTeam(int thread_count, const std::vector<size_t>& cpu_cores)
    : started_(kSpinTime), unfinished_(kSpinTime), thread_infos_(thread_count) {
  started_.Reset(thread_count - 1);
  try {
    for (int i = 1; i < thread_count; ++i) {
      threads_.emplace_back(&WorkerTeam::Work, this, i, cpu_cores);
    }
  } catch (...) {
    Stop();
    throw;
  }
  started_.Wait();
}

WorkerTeam::~WorkerTeam() { Stop(); }

void WorkerTeam::Stop() {
  const std::lock_guard lock(run_mutex_);
  Announce(kShutDown);
  for (std::thread& thread : threads_) thread.join();
}

// Only sleepers need the mutex: a busy device may put a thread aside while it holds it, and the
// caller would wait for that thread before its run could start. A worker counts itself a sleeper
// before it looks at the event for the last time, so either it sees the new event or the caller
// sees it asleep.
void WorkerTeam::Announce(uint64_t event) {
  event_ = event;
  if (sleepers_ == 0) return;
  const std::lock_guard lock(event_mutex_);
  event_cond_.notify_all();
}

void WorkerTeam::Run(index_t count, Task task) {
  VEXA_CHECK(count >= 0 && static_cast<uint64_t>(count) <= kCountMask, "too many tasks: ", count);
  const std::lock_guard lock(run_mutex_);
  if (runs_alone_left_ > 0) return RunAlone(count, task);
  const uint64_t event = event_ + 1;
  const auto run = static_cast<uint32_t>(event);
  const auto threads = static_cast<index_t>(thread_infos_.size());
  for (index_t thread = 0, start = 0; thread < threads; ++thread) {
    const index_t length = count / threads + (thread < count % threads);
    ThreadInfo& info = thread_infos_[thread];
    info.range_start = start;
    info.range_end = start += length;
    info.unclaimed = uint64_t{run} << 32 | static_cast<uint64_t>(length);
  }
  task_ = &task;
  unfinished_.Reset(count);
  const auto start = std::chrono::steady_clock::now();
  Announce(event);
  RunTasks(0, run);
  const auto own_share = std::chrono::steady_clock::now() - start;
  unfinished_.Wait();
  const auto wait = std::chrono::steady_clock::now() - start - own_share;
  if (wait > std::max<std::chrono::nanoseconds>(kLongestPlainWait, 2 * own_share)) {
    alone_span_ = std::clamp(2 * alone_span_, kFirstRunsAlone, kMostRunsAlone);
    runs_alone_left_ = alone_span_;
  } else {
    alone_span_ /= 2;
  }
  if (error_) std::rethrow_exception(std::exchange(error_, nullptr));
}

void WorkerTeam::RunAlone(index_t count, const Task& task) {
  --runs_alone_left_;
  unfinished_.Reset(count);
  for (index_t index = 0; index < count; ++index) Finish(task, index);
  if (error_) std::rethrow_exception(std::exchange(error_, nullptr));
}

void WorkerTeam::Work(size_t thread, const std::vector<size_t>& cpu_cores) {
  if (!cpu_cores.empty() && !Env::Default()->SchedSetAffinity(cpu_cores).ok()) {
    VEXA_LOG(ERROR) << "Failed to sched set affinity for tid: " << thread;
  }
  started_.CountDown();
  for (uint64_t handled = 0;;) {
    const auto has_news = [&] { return event_ != handled; };
    if (!SpinWait(has_news, kSpinTime)) {
      std::unique_lock lock(event_mutex_);
      ++sleepers_;
      event_cond_.wait(lock, has_news);
      --sleepers_;
    }
    handled = event_;
    if (handled == kShutDown) return;
    RunTasks(thread, static_cast<uint32_t>(handled));
  }
}

// Once the last task of a run has finished, no claim of that run succeeds, so `task_` is not read
// again for it.
void WorkerTeam::RunTasks(size_t thread, uint32_t run) {
  ThreadInfo& own = thread_infos_[thread];
  while (own.Claim(run)) Finish(*task_, own.range_start++);
  for (size_t offset = 1; offset < thread_infos_.size(); ++offset) {
    ThreadInfo& other = thread_infos_[(thread + offset) % thread_infos_.size()];
    while (other.Claim(run)) Finish(*task_, --other.range_end);
  }
}

void WorkerTeam::Finish(const Task& task, index_t index) {
  try {
    task(index);
  } catch (...) {
    const std::lock_guard lock(error_mutex_);
    if (!error_) error_ = std::current_exception();
  }
  unfinished_.CountDown();
}

}  // namespace vexa::utils

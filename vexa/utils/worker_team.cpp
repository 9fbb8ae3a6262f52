#include "vexa/utils/worker_team.h"

#include <limits>
#include <utility>

#include "vexa/port/env.h"
#include "vexa/utils/check.h"

namespace vexa::utils {
namespace {

constexpr std::chrono::milliseconds kSpinTime(2);
constexpr uint64_t kCountMask = std::numeric_limits<uint32_t>::max();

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

void WorkerTeam::Announce(uint64_t event) {
  const std::lock_guard lock(event_mutex_);
  event_ = event;
  event_cond_.notify_all();
}

void WorkerTeam::Run(index_t count, Task task) {
  VEXA_CHECK(count >= 0 && static_cast<uint64_t>(count) <= kCountMask, "too many tasks: ", count);
  const std::lock_guard lock(run_mutex_);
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
  Announce(event);
  RunTasks(0, run);
  unfinished_.Wait();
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
      event_cond_.wait(lock, has_news);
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

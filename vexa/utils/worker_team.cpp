#include "vexa/utils/worker_team.h"

#include <utility>

#include "vexa/port/env.h"
#include "vexa/utils/logging.h"

namespace vexa::utils {
namespace {

constexpr std::chrono::milliseconds kSpinTime(2);

}  // namespace

WorkerTeam::WorkerTeam(int thread_count, const std::vector<size_t>& cpu_cores)
    : count_down_latch_(kSpinTime), thread_infos_(thread_count) {
  count_down_latch_.Reset(thread_count - 1);
  try {
    for (int i = 1; i < thread_count; ++i) {
      threads_.emplace_back(&WorkerTeam::Work, this, i, cpu_cores);
    }
  } catch (...) {
    Stop();
    throw;
  }
  count_down_latch_.Wait();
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
  const std::lock_guard lock(run_mutex_);
  const auto threads = static_cast<index_t>(thread_infos_.size());
  for (index_t thread = 0, start = 0; thread < threads; ++thread) {
    const index_t length = count / threads + (thread < count % threads);
    ThreadInfo& info = thread_infos_[thread];
    info.range_start = start;
    info.range_end = start += length;
    info.range_len = length;
  }
  task_ = &task;
  count_down_latch_.Reset(static_cast<int>(threads_.size()));
  Announce(event_ + 1);
  RunTasks(0);
  count_down_latch_.Wait();
  if (error_) std::rethrow_exception(std::exchange(error_, nullptr));
}

void WorkerTeam::Work(size_t thread, const std::vector<size_t>& cpu_cores) {
  if (!cpu_cores.empty() && !Env::Default()->SchedSetAffinity(cpu_cores).ok()) {
    VEXA_LOG(ERROR) << "Failed to sched set affinity for tid: " << thread;
  }
  for (uint64_t handled = 0;;) {
    count_down_latch_.CountDown();
    const auto has_news = [&] { return event_ != handled; };
    if (!SpinWait(has_news, kSpinTime)) {
      std::unique_lock lock(event_mutex_);
      event_cond_.wait(lock, has_news);
    }
    handled = event_;
    if (handled == kShutDown) return;
    RunTasks(thread);
  }
}

void WorkerTeam::RunTasks(size_t thread) {
  try {
    ThreadInfo& own = thread_infos_[thread];
    while (own.Claim()) (*task_)(own.range_start++);
    for (size_t offset = 1; offset < thread_infos_.size(); ++offset) {
      ThreadInfo& other = thread_infos_[(thread + offset) % thread_infos_.size()];
      while (other.Claim()) (*task_)(--other.range_end);
    }
  } catch (...) {
    const std::lock_guard lock(error_mutex_);
    if (!error_) error_ = std::current_exception();
  }
}

}  // namespace vexa::utils

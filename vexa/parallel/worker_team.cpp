#include "vexa/parallel/worker_team.h"

#include <time.h>

#include <algorithm>
#include <limits>
#include <utility>

#include "vexa/port/env.h"
#include "vexa/utils/check.h"

namespace vexa::utils {
namespace {

constexpr std::chrono::milliseconds kSpinTime(2);
constexpr uint64_t kCountMask = std::numeric_limits<uint32_t>::max();

// The team is worth its runs only where its workers get their cores. A run shows that they did not
// when the caller, done with every task it could claim, waits longer than kLongestPlainWait and
// than twice its own share for tasks that others hold (a worker was put aside in the middle of
// one), or when the run took more than kMostPaidShare of what the caller's own pace makes of all
// its tasks (the workers came late, or not at all). That pace is the processor time of the caller's
// tasks, so a caller that loses its core to others in the meantime makes the team look no faster
// than it was. On a device that busy a thread of its own serves a loop better than a team: the
// caller then runs a number of loops alone, which doubles with each such run and halves with each
// run that the team shared well, and tries the team again after them. A run in which the workers
// ran every task while the caller was away counts as shared well: they did its work. Runs shorter
// than kShortestJudgedRun say too little to count either way, and a run that had to wake sleeping
// workers is allowed kWakeUpTime more: waking takes time, which tells nothing of how busy the
// device is. But if the run outlasts that time and the caller still had to run every task, none of
// the workers that it woke reached a core.
constexpr std::chrono::microseconds kLongestPlainWait(100);
constexpr std::chrono::microseconds kShortestJudgedRun(100);
constexpr double kMostPaidShare = 0.75;
constexpr std::chrono::microseconds kWakeUpTime(200);
constexpr int kFirstRunsAlone = 4;
constexpr int kMostRunsAlone = 256;

// The processor time that the calling thread has used.
std::chrono::nanoseconds ThreadTime() {
  timespec time;
  VEXA_CHECK(clock_gettime(CLOCK_THREAD_CPUTIME_ID, &time) == 0);
  return std::chrono::seconds(time.tv_sec) + std::chrono::nanoseconds(time.tv_nsec);
}

}  // namespace

RunVerdict JudgeRun(const RunRecord& run) {
  using Seconds = std::chrono::duration<double>;
  if (run.run_time < kShortestJudgedRun) return RunVerdict::kTooShort;
  const auto wait = run.run_time - run.own_share;
  const bool held_up =
      wait > std::max<std::chrono::nanoseconds>(kLongestPlainWait, 2 * run.own_share);
  if (held_up) return RunVerdict::kUnpaid;
  if (run.own_tasks == 0) return RunVerdict::kPaid;
  const auto allowance = run.woke_workers ? kWakeUpTime : std::chrono::microseconds(0);
  const bool none_came =
      run.woke_workers && run.tasks > 1 && run.own_tasks == run.tasks && run.run_time > allowance;
  const Seconds alone = Seconds(run.own_time) * (static_cast<double>(run.tasks) / run.own_tasks);
  const bool unpaid = none_came || Seconds(run.run_time - allowance) > kMostPaidShare * alone;
  return unpaid ? RunVerdict::kUnpaid : RunVerdict::kPaid;
}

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
  const auto began = std::chrono::steady_clock::now();
  const bool wakes_workers = sleepers_ > 0;
  // A woken worker spins for kSpinTime once it has a core before it sleeps again. So a sleeper
  // that a run woke more than kWakeUpTime and less than kSpinTime ago has not had a core since:
  // runs too short to be judged would otherwise go on waking it, each at the risk of the caller's
  // own core.
  const auto since_wake = began - last_wake_;
  if (wakes_workers && since_wake > kWakeUpTime && since_wake < kSpinTime) {
    RunAloneFromNow();
    return RunAlone(count, task);
  }
  if (wakes_workers) last_wake_ = began;
  const uint64_t event = event_ + 1;
  const auto run = static_cast<uint32_t>(event);
  DealBlocks(count, run);
  task_ = &task;
  unfinished_.Reset(count);
  Announce(event);
  const auto own_start = ThreadTime();
  const index_t own_tasks = RunTasks(0, run);
  const auto own_time = ThreadTime() - own_start;
  const auto own_share = std::chrono::steady_clock::now() - began;
  unfinished_.Wait();
  const RunVerdict verdict = JudgeRun({.tasks = count,
                                       .own_tasks = own_tasks,
                                       .woke_workers = wakes_workers,
                                       .own_share = own_share,
                                       .own_time = own_time,
                                       .run_time = std::chrono::steady_clock::now() - began});
  AdjustAloneSpan(verdict);
  if (error_) std::rethrow_exception(std::exchange(error_, nullptr));
}

// The first threads get one task more where the count does not divide evenly.
void WorkerTeam::DealBlocks(index_t count, uint32_t run) {
  const auto threads = static_cast<index_t>(thread_infos_.size());
  for (index_t thread = 0, start = 0; thread < threads; ++thread) {
    const index_t length = count / threads + (thread < count % threads);
    ThreadInfo& info = thread_infos_[thread];
    info.range_start = start;
    info.range_end = start += length;
    info.unclaimed = uint64_t{run} << 32 | static_cast<uint64_t>(length);
  }
}

void WorkerTeam::AdjustAloneSpan(RunVerdict verdict) {
  if (verdict == RunVerdict::kUnpaid) {
    RunAloneFromNow();
  } else if (verdict == RunVerdict::kPaid) {
    alone_span_ /= 2;
  }
}

void WorkerTeam::RunAloneFromNow() {
  alone_span_ = std::clamp(2 * alone_span_, kFirstRunsAlone, kMostRunsAlone);
  runs_alone_left_ = alone_span_;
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
index_t WorkerTeam::RunTasks(size_t thread, uint32_t run) {
  index_t done = 0;
  ThreadInfo& own = thread_infos_[thread];
  for (; own.Claim(run); ++done) Finish(*task_, own.range_start++);
  for (size_t offset = 1; offset < thread_infos_.size(); ++offset) {
    ThreadInfo& other = thread_infos_[(thread + offset) % thread_infos_.size()];
    for (; other.Claim(run); ++done) Finish(*task_, --other.range_end);
  }
  return done;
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

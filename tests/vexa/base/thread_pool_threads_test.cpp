#include "vexa/parallel/thread_pool.h"

#include <gmock/gmock.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <future>
#include <latch>
#include <optional>
#include <set>
#include <thread>

#include "vexa/parallel/worker_team.h"
#include "vexa/port/android_env.h"
#include "vexa/utils/check.h"

namespace vexa::utils {
namespace {

using testing::Each;
using testing::ElementsAreArray;

class ThreadPoolTest : public testing::TestWithParam<int> {
 protected:
  ThreadPoolTest() { pool_.Init(); }

  ThreadPool pool_{GetParam(), AFFINITY_NONE};
};

TEST_P(ThreadPoolTest, VisitsEveryIndexOnce) {
  const struct {
    Range a, b, c;
    std::array<index_t, 3> tile;
  } cases[] = {
      {{0, 100}, {0, 1}, {0, 1}, {}},         {{0, 3}, {0, 5}, {0, 2}, {}},
      {{0, 1}, {0, 2}, {0, 37}, {}},          {{2, 12, 3}, {-4, 5, 2}, {0, 9, 4}, {}},
      {{0, 7}, {1, 8}, {0, 9, 2}, {2, 3, 4}}, {{0, 4}, {0, 4}, {3, 3}, {}},
  };
  for (const auto& [a, b, c, tile] : cases) {
    std::vector<int> visits(a.items() * b.items() * c.items());  // plain, so that a race shows
    const auto item = [](Range whole, index_t i) { return (i - whole.start) / whole.step; };
    pool_.Compute3D(
        [&](Range is, Range js, Range ks) {
          for (index_t i = is.start; i < is.end; i += is.step) {
            for (index_t j = js.start; j < js.end; j += js.step) {
              for (index_t k = ks.start; k < ks.end; k += ks.step) {
                ++visits.at((item(a, i) * b.items() + item(b, j)) * c.items() + item(c, k));
              }
            }
          }
        },
        a, b, c, tile);
    EXPECT_THAT(visits, Each(1));
  }
}

TEST_P(ThreadPoolTest, CallersTakeTurns) {
  constexpr int kLoops = 30;
  const auto count_visits = [&] {
    std::vector<int> visits(7 * 9);
    for (int loop = 0; loop < kLoops; ++loop) {
      pool_.ParallelFor(7, 9, [&](index_t i, index_t j) { ++visits[i * 9 + j]; });
    }
    EXPECT_THAT(visits, Each(kLoops));
  };
  const std::jthread other(count_visits);
  count_visits();
}

TEST_P(ThreadPoolTest, ARefusalReachesTheCallerAndThePoolGoesOn) {
  EXPECT_THROW(pool_.ParallelFor(64, [](index_t i) { VEXA_REQUIRE(i != 60); }), StatusError);
  std::this_thread::sleep_for(std::chrono::milliseconds(10));  // the workers fall asleep
  std::atomic<index_t> sum = 0;
  pool_.ParallelFor(64, [&](index_t i) { sum += i; });
  EXPECT_EQ(sum, 63 * 64 / 2);
}

INSTANTIATE_TEST_SUITE_P(Threads, ThreadPoolTest, testing::Values(1, 3, 8));

TEST(ThreadPool, CutsTwoTilesPerThreadUnlessTheLoopIsCheap) {
  ThreadPool pool(2, AFFINITY_NONE);
  if (pool.thread_count() < 2) GTEST_SKIP();
  pool.Init();
  const auto tiles = [&](index_t items, int cost) {
    std::atomic<int> count = 0;
    pool.Compute1D([&](Range) { ++count; }, {0, items}, 0, cost);
    return count.load();
  };
  EXPECT_EQ(tiles(8, ThreadPool::kUnknownCost), 4);
  EXPECT_EQ(tiles(9, 11), 1);
  EXPECT_EQ(tiles(10, 10), 4);
}

// The first task of thread 0 waits for all the others, some of which are in its own block.
TEST(WorkerTeam, AFreeThreadStealsFromABusyOne) {
  constexpr int kTasks = 8;
  WorkerTeam team(2, {});
  std::latch others(kTasks - 1);
  team.Run(kTasks, [&](index_t task) { task == 0 ? others.wait() : others.count_down(); });
}

std::atomic<bool> held = false;
std::atomic<bool> released = false;

// Keeps the thread that the signal interrupts away, as a busy system may.
void HoldThread(int) {
  held = true;
  const timespec pause = {0, 1'000'000};
  while (!released) nanosleep(&pause, nullptr);
  held = false;
}

std::set<pid_t> ThreadIds() {
  std::set<pid_t> ids;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
    ids.insert(std::stoi(entry.path().filename()));
  }
  return ids;
}

// The threads that the process has beside `others`.
std::vector<pid_t> ThreadsBeside(const std::set<pid_t>& others) {
  std::vector<pid_t> threads;
  std::ranges::set_difference(ThreadIds(), others, std::back_inserter(threads));
  return threads;
}

// The state letter of a thread of this process, such as 'S' for one that sleeps.
char StateOf(pid_t thread) {
  std::ifstream stat(MakeString("/proc/self/task/", thread, "/stat"));
  std::string line;
  std::getline(stat, line);
  return line.at(line.rfind(')') + 2);
}

// A team of two, whose worker the test can keep away from its core as a busy system may: a signal
// holds it in its handler until the test releases it.
class WorkerTeamAway : public testing::Test {
 protected:
  void SetUp() override {
    held = released = false;
    const std::set<pid_t> others = ThreadIds();
    team_.emplace(2, std::vector<size_t>{});
    const std::vector<pid_t> workers = ThreadsBeside(others);
    ASSERT_EQ(workers.size(), 1);
    worker_ = workers[0];
    struct sigaction hold = {};
    hold.sa_handler = HoldThread;
    ASSERT_EQ(sigaction(SIGUSR1, &hold, &previous_), 0);
  }

  void TearDown() override {
    Release();
    sigaction(SIGUSR1, &previous_, nullptr);
  }

  void Hold() {
    ASSERT_EQ(syscall(SYS_tgkill, getpid(), worker_, SIGUSR1), 0);
    while (!held) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }

  // Lets the worker go, and waits until it has left the handler.
  void Release() {
    released = true;
    while (held) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }

  // The threads that run the tasks of a loop whose every task leaves time for a worker to join.
  std::set<std::thread::id> ThreadsOfASlowLoop() {
    std::mutex mutex;
    std::set<std::thread::id> threads;
    team().Run(64, [&](index_t) {
      std::this_thread::sleep_for(std::chrono::microseconds(100));
      const std::lock_guard lock(mutex);
      threads.insert(std::this_thread::get_id());
    });
    return threads;
  }

  WorkerTeam& team() { return *team_; }

  std::optional<WorkerTeam> team_;
  pid_t worker_ = 0;
  struct sigaction previous_ = {};
};

TEST_F(WorkerTeamAway, ARunDoesNotWaitForAWorkerThatIsAway) {
  constexpr int kLoops = 100, kTasks = 8;
  Hold();
  std::vector<int> visits(kTasks);
  auto loops = std::async(std::launch::async, [&] {
    for (int loop = 0; loop < kLoops; ++loop) team().Run(kTasks, [&](index_t i) { ++visits[i]; });
  });
  const bool done_without_it =
      loops.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
  Release();
  loops.wait();
  EXPECT_TRUE(done_without_it);
  EXPECT_THAT(visits, Each(kLoops));

  // Back, it takes part again.
  std::atomic<int> sum = 0;
  team().Run(64, [&](index_t i) { sum += static_cast<int>(i); });
  EXPECT_EQ(sum, 63 * 64 / 2);
}

// As if the system had put the worker aside in the middle of a task.
TEST_F(WorkerTeamAway, AfterWaitingForAWorkerTheCallerRunsLoopsAlone) {
  constexpr int kTasks = 8;
  const std::thread::id caller = std::this_thread::get_id();
  std::atomic<bool> worker_in = false;
  const auto begun = std::chrono::steady_clock::now();
  team().Run(kTasks, [&](index_t) {
    if (std::this_thread::get_id() == caller) {
      while (!worker_in) std::this_thread::yield();
    } else if (!worker_in.exchange(true)) {
      // The caller's own share lasts until the worker came in, however late a busy machine woke
      // it: the worker stays away well past twice that.
      const auto late = std::chrono::steady_clock::now() - begun;
      std::this_thread::sleep_for(std::chrono::milliseconds(20) + 3 * late);
    }
  });
  EXPECT_THAT(ThreadsOfASlowLoop(), ElementsAreArray({caller}));
}

// As if the system had kept the worker from its core for the whole of a run.
TEST_F(WorkerTeamAway, AfterARunThatTheWorkerMissedTheCallerRunsLoopsAlone) {
  Hold();
  // Long enough to count even if the worker was asleep when the system took it away.
  team().Run(8, [](index_t) { std::this_thread::sleep_for(std::chrono::microseconds(200)); });
  Release();
  EXPECT_THAT(ThreadsOfASlowLoop(), ElementsAreArray({std::this_thread::get_id()}));
}

// As if the system kept a worker that a run woke from its core: the loops that follow are too short
// to judge, and would wake it again and again.
TEST_F(WorkerTeamAway, AfterWakingAWorkerThatStaysAsleepTheCallerRunsLoopsAlone) {
  using std::chrono::steady_clock;
  while (StateOf(worker_) != 'S') std::this_thread::sleep_for(std::chrono::milliseconds(1));
  Hold();
  // The second loop of a pair comes long enough after the first for a worker to wake, and before
  // one that woke would sleep again; a pair that a busy machine kept apart longer is tried again.
  const auto nothing = [](index_t) {};
  for (bool paired = false; !paired;) {
    const auto first = steady_clock::now();
    team().Run(2, nothing);
    while (steady_clock::now() - first < std::chrono::microseconds(400)) {
    }
    paired = steady_clock::now() - first < std::chrono::microseconds(1500);
    if (paired) team().Run(2, nothing);
  }
  Release();
  EXPECT_THAT(ThreadsOfASlowLoop(), ElementsAreArray({std::this_thread::get_id()}));
}

// What the caller makes of a run that it timed: microseconds of its own share, of its processor
// time and of the whole run.
TEST(WorkerTeam, JudgesARunByWhetherTheWorkersReachedTheirCores) {
  using std::chrono::microseconds;
  struct Case {
    const char* what;
    index_t tasks, own_tasks;
    bool woke;
    int own_share, own_time, run_time;
    RunVerdict verdict;
  };
  const Case cases[] = {
      {"shared", 8, 2, false, 300, 290, 310, RunVerdict::kPaid},
      {"shared by workers woken in time", 8, 3, true, 400, 300, 420, RunVerdict::kPaid},
      {"too short to tell", 8, 8, true, 90, 90, 95, RunVerdict::kTooShort},
      {"waited for a worker put aside", 8, 2, false, 300, 290, 5000, RunVerdict::kUnpaid},
      {"the caller lost its core", 8, 2, false, 5000, 290, 5010, RunVerdict::kUnpaid},
      {"the workers did not come", 8, 8, false, 1200, 1190, 1200, RunVerdict::kUnpaid},
      {"the workers ran it all while the caller was away", 8, 0, true, 8000, 10, 8000,
       RunVerdict::kPaid},
      {"none of the woken workers came", 8, 8, true, 300, 290, 300, RunVerdict::kUnpaid},
      {"one task, which only the caller has", 1, 1, true, 300, 290, 300, RunVerdict::kPaid},
  };
  for (const Case& test : cases) {
    EXPECT_EQ(JudgeRun({test.tasks, test.own_tasks, test.woke, microseconds(test.own_share),
                        microseconds(test.own_time), microseconds(test.run_time)}),
              test.verdict)
        << test.what;
  }
}

std::vector<size_t> CoresOf(pid_t thread) {
  cpu_set_t set;
  EXPECT_EQ(sched_getaffinity(thread, sizeof(set), &set), 0);
  std::vector<size_t> cores;
  for (size_t core = 0; core < CPU_SETSIZE; ++core) {
    if (CPU_ISSET(core, &set)) cores.push_back(core);
  }
  return cores;
}

// A device whose cores all run at `slow` kHz but for the `fast` ones.
void WriteDevice(const std::string& root, size_t cores, const std::vector<size_t>& fast) {
  std::filesystem::create_directories(root + "/proc");
  std::ofstream cpuinfo(root + "/proc/cpuinfo");
  for (size_t core = 0; core < cores; ++core) {
    cpuinfo << "processor: " << core << "\n";
    const std::string folder = MakeString(root, "/sys/devices/system/cpu/cpu", core, "/cpufreq");
    std::filesystem::create_directories(folder);
    std::ofstream(folder + "/cpuinfo_max_freq") << (std::ranges::count(fast, core) ? 2e6 : 1e6);
  }
}

// The engine runs on its host's threads, which are not the pool's to pin.
TEST(ThreadPool, PinsItsWorkersButNotTheThreadThatMadeIt) {
  const std::vector<size_t> mine = CoresOf(0);
  if (mine.size() < 3) GTEST_SKIP() << "a test of pinning needs three cores";
  const std::vector<size_t> fast = {mine.front(), mine.back()};
  const std::string root = MakeString(testing::TempDir(), "vexa_pool_", getpid());
  WriteDevice(root, mine.back() + 1, fast);
  AndroidEnv device(root);
  const std::set<pid_t> others = ThreadIds();
  {
    ThreadPool pool(2, AFFINITY_FASTEST_FIRST, &device);
    EXPECT_THAT(pool.cpu_cores(), ElementsAreArray(fast));
    pool.Init();
    const std::vector<pid_t> worker = ThreadsBeside(others);
    ASSERT_EQ(worker.size(), 1);
    EXPECT_THAT(CoresOf(worker[0]), ElementsAreArray(fast));
    EXPECT_THAT(CoresOf(0), ElementsAreArray(mine));
    {
      const ScopedAffinity pin(pool.cpu_cores());
      EXPECT_THAT(CoresOf(0), ElementsAreArray(fast));
      const ScopedAffinity keep;
      ASSERT_TRUE(Env::Default()->SchedSetAffinity({mine[1]}).ok());
    }
    EXPECT_THAT(CoresOf(0), ElementsAreArray(mine));
  }
  EXPECT_THAT(CoresOf(0), ElementsAreArray(mine));
  std::filesystem::remove_all(root);
}

TEST(CpuAffinity, ChoosesCoresByPolicy) {
  const std::vector<float> phone = {180, 180, 180, 180, 240, 240, 240, 280};
  const std::vector<float> isolated = {180, 180, 0, 240};
  const std::vector<float> fractional = {3, 3, 3, 2.3f, 1.5f, 1.5f};  // averages 2 1/6, not 2.38
  const std::vector<float> unknown(8, kUnknownCoreFrequency);
  const struct {
    const std::vector<float>& freqs;
    CPUAffinityPolicy policy;
    int hint;
    int threads;
    std::vector<size_t> cores;
  } cases[] = {
      {phone, AFFINITY_NONE, -1, 8, {}},
      {phone, AFFINITY_NONE, 12, 8, {}},
      {phone, AFFINITY_FAST_CORES, 0, 4, {7, 4, 5, 6}},
      {phone, AFFINITY_SLOW_CORES, 2, 2, {0, 1, 2, 3}},
      {phone, AFFINITY_FASTEST_FIRST, 2, 2, {7, 4}},
      {fractional, AFFINITY_FAST_CORES, 0, 4, {0, 1, 2, 3}},
      {isolated, AFFINITY_FAST_CORES, 0, 4, {}},
      {isolated, AFFINITY_SLOWEST_FIRST, 2, 2, {2, 0}},
      {unknown, AFFINITY_FAST_CORES, 0, 5, {}},
  };
  for (const auto& c : cases) {
    int threads = c.hint;
    std::vector<size_t> cores;
    EXPECT_TRUE(GetCPUCoresToUse(c.freqs, c.policy, &threads, &cores).ok());
    EXPECT_EQ(threads, c.threads) << &c - cases;
    EXPECT_THAT(cores, ElementsAreArray(c.cores)) << &c - cases;
  }
}

}  // namespace
}  // namespace vexa::utils

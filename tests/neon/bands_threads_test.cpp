// A job's bands side by side on the capture's workers.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "neon/rows.h"
#include "support/thread_pool.h"

namespace qohdr::test {
namespace {

using neon::Workers;

TEST(Bands, CoverEveryRowOnceWhateverTheCountOfBands) {
  const struct {
    int rows, bands;
  } kCases[] = {{0, 4}, {1, 5}, {7, 3}, {7, 7}, {100, 7}, {5, 0}, {3000, 48}};
  for (const auto& c : kCases) {
    std::vector<std::atomic<int>> visits(c.rows);
    std::atomic<int> calls = 0;
    neon::side_by_side_bands(c.rows, c.bands, [&](int begin, int end) {
      ++calls;
      for (int y = begin; y < end; ++y) ++visits[y];
    });
    for (int y = 0; y < c.rows; ++y)
      EXPECT_EQ(visits[y], 1) << c.rows << " " << c.bands << " " << y;
    EXPECT_LE(calls, std::max(c.bands, 1)) << c.rows << " " << c.bands;
  }
}

// Jobs split from more tasks than there are workers, and from a group inside a task, while the
// caller waits without helping: only the splitting jobs' own help can get them all done.
TEST(Bands, FinishWhenEveryWorkerSplitsAJob) {
  constexpr int kRows = 64;
  const int jobs = ThreadPool::instance().numThreads() + 3;
  std::atomic<int> rows = 0;
  const auto job = [&] {
    neon::for_each_band(
        kRows, kRows * neon::kBandElements,
        [&](int begin, int end) {
          std::this_thread::sleep_for(std::chrono::microseconds(200));
          rows += end - begin;
        },
        Workers::kCapture);
  };
  TaskGroup tasks;
  for (int k = 0; k < jobs; ++k) {
    tasks.run([&] {
      TaskGroup inner;
      inner.run(job);
      job();
      inner.wait(/*help=*/true);
    });
  }
  tasks.wait(/*help=*/false);
  EXPECT_EQ(rows, 2 * jobs * kRows);
}

}  // namespace
}  // namespace qohdr::test

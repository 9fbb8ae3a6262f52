// The far-mover search and the cut-out split their images into bands of rows side by side.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <opencv2/core/utility.hpp>
#include <set>
#include <thread>
#include <vector>

#include "align/zoom/image_steps.h"

namespace qohdr::test {
namespace {

TEST(ZoomBands, CoverEveryRowOnceWhateverTheCountOfBands) {
  const struct {
    int rows, bands;
  } kCases[] = {{0, 4}, {1, 5}, {7, 3}, {7, 7}, {100, 7}, {5, 0}, {3000, 48}};
  for (const auto& c : kCases) {
    std::vector<std::atomic<int>> visits(c.rows);
    std::atomic<int> calls = 0;
    zoom::side_by_side_bands(c.rows, c.bands, [&](int begin, int end) {
      ++calls;
      for (int y = begin; y < end; ++y) ++visits[y];
    });
    for (int y = 0; y < c.rows; ++y)
      EXPECT_EQ(visits[y], 1) << c.rows << " " << c.bands << " " << y;
    EXPECT_LE(calls, std::max(c.bands, 1)) << c.rows << " " << c.bands;
  }
}

// The alignment's two lanes run at once, and OpenCV runs a loop that starts while another one runs
// on a single core: one lane's bands must not wait on OpenCV's workers.
TEST(ZoomBands, RunOnSeveralCoresWhileAnOpenCvLoopRunsElsewhere) {
  std::atomic<bool> holding = false, done = false;
  std::thread other([&] {
    cv::parallel_for_(cv::Range(0, 2), [&](const cv::Range&) {
      holding = true;
      while (!done) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
  });
  while (!holding) std::this_thread::sleep_for(std::chrono::milliseconds(1));

  std::mutex mutex;
  std::set<std::thread::id> threads;
  constexpr int kRows = 64;
  zoom::for_each_band(kRows, kRows * size_t{250'000}, [&](int, int) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    const std::lock_guard lock(mutex);
    threads.insert(std::this_thread::get_id());
  });
  done = true;
  other.join();
  EXPECT_GT(threads.size(), 1u);
}

}  // namespace
}  // namespace qohdr::test

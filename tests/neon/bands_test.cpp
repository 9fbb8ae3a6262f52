// Every kernel splits its rows into bands side by side, on OpenCV's workers or on the capture's.
// OpenCV's workers meet in a library that the thread sanitizer does not see into, so these tests
// are not run under it.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <opencv2/core/utility.hpp>
#include <set>
#include <thread>
#include <vector>

#include "neon/rows.h"

namespace qohdr::test {
namespace {

using neon::Workers;

// Small jobs stay whole on the calling thread, large ones are split, on either workers.
TEST(Bands, CoverEveryRowOnceOnEitherWorkers) {
  const struct {
    int rows;
    size_t elements;
    bool split;
  } kCases[] = {
      {0, 0, false},
      {10, 0, false},
      {10, neon::kMinBandedElements - 1, false},
      {3, 100 * neon::kBandElements, true},
      {4000, neon::kMinBandedElements, true},
      {4000, 48 * neon::kBandElements, true},
  };
  for (const Workers workers : {Workers::kOpenCv, Workers::kCapture}) {
    for (const auto& c : kCases) {
      std::vector<std::atomic<int>> visits(c.rows);
      std::atomic<int> calls = 0;
      neon::for_each_band(
          c.rows, c.elements,
          [&](int begin, int end) {
            ++calls;
            for (int y = begin; y < end; ++y) ++visits[y];
          },
          workers);
      const int expected = c.elements == 0 ? 0 : 1;
      for (int y = 0; y < c.rows; ++y) EXPECT_EQ(visits[y], expected) << c.rows << " " << y;
      if (c.split) {
        EXPECT_GT(calls, 1) << c.rows << " " << c.elements;
      } else {
        EXPECT_EQ(calls, c.rows > 0 && c.elements > 0 ? 1 : 0) << c.rows << " " << c.elements;
      }
    }
  }
}

// The alignment's two lanes run at once, and OpenCV runs a loop that starts while another one runs
// on a single core: one lane's bands must not wait on OpenCV's workers.
TEST(Bands, RunOnSeveralCoresWhileAnOpenCvLoopRunsElsewhere) {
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
  neon::for_each_band(
      kRows, kRows * neon::kBandElements,
      [&](int, int) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        const std::lock_guard lock(mutex);
        threads.insert(std::this_thread::get_id());
      },
      Workers::kCapture);
  done = true;
  other.join();
  EXPECT_GT(threads.size(), 1u);
}

}  // namespace
}  // namespace qohdr::test

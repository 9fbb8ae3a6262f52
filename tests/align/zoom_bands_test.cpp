// The far-mover search and the cut-out split their images into bands of rows side by side.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <opencv2/core/utility.hpp>
#include <opencv2/imgproc.hpp>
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

// Blobs and specks of all sizes, on an image large enough to be split, and on a view of it whose
// rows beyond it are not the image's.
TEST(ZoomBands, MakeTheMasksThatTheWholeImageMakes) {
  cv::Mat noise(1300, 2100, CV_32F);
  cv::randu(noise, 0, 1);
  cv::Mat blobs;
  cv::GaussianBlur(noise, blobs, {}, 6);
  const cv::Mat whole = (blobs > 0.5f) | (noise > 0.999f);
  const auto whole_close = [](const cv::Mat& mask, int side) {
    cv::Mat closed;
    cv::morphologyEx(mask, closed, cv::MORPH_CLOSE,
                     cv::getStructuringElement(cv::MORPH_RECT, {side, side}));
    return closed;
  };
  const auto whole_dilate = [](const cv::Mat& mask, int across) {
    cv::Mat widened;
    cv::dilate(mask, widened, cv::getStructuringElement(cv::MORPH_ELLIPSE, {across, across}));
    return widened;
  };
  const auto median = [](const cv::Mat& band, cv::Mat& out) { cv::medianBlur(band, out, 5); };
  for (const cv::Mat& mask : {whole, cv::Mat(whole(cv::Rect(3, 40, 2090, 1220)))}) {
    EXPECT_EQ(cv::norm(zoom::closed_by_square(mask, 81), whole_close(mask, 81), cv::NORM_INF), 0);
    EXPECT_EQ(cv::norm(zoom::closed_by_square(mask, 31), whole_close(mask, 31), cv::NORM_INF), 0);
    EXPECT_EQ(cv::norm(zoom::widened_by_ellipse(mask, 13), whole_dilate(mask, 13), cv::NORM_INF),
              0);
    cv::Mat whole_median;
    median(mask, whole_median);
    EXPECT_EQ(cv::norm(zoom::made_in_bands(mask, 2, median), whole_median, cv::NORM_INF), 0);
  }
}

}  // namespace
}  // namespace qohdr::test

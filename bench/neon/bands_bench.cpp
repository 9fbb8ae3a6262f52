// A kernel's bands on the capture's workers against OpenCV's, at 12 MP: one job alone, and two at
// once from two threads, as the alignment's two lanes call the kernels. "ratio" is the capture's
// workers' time over OpenCV's.
#include <latch>
#include <thread>

#include "bench/side_by_side.h"
#include "neon/rows.h"

namespace qohdr::bench {
namespace {

// A look-up of every luma byte: a short job, whose bands take well under a millisecond each.
void look_up(const cv::Mat& src, cv::Mat& dst, neon::Workers workers) {
  static const cv::Mat table = random_frame(CV_8UC1).row(0).colRange(0, 256).clone();
  const uint8_t* levels = table.ptr();
  neon::for_each_band(
      src.rows, neon::element_count(src),
      [&](int begin, int end) {
        for (int y = begin; y < end; ++y) {
          neon::map_row(
              dst.ptr(y), src.cols, [levels](uint8_t v) { return levels[v]; }, src.ptr(y));
        }
      },
      workers);
}

struct Images {
  cv::Mat y = random_frame(CV_8UC1), y2 = random_frame(CV_8UC1);
  cv::Mat out = y.clone(), out2 = y.clone();
};

Images& m() {
  static Images images;
  return images;
}

void alone(benchmark::State& state) {
  cv::setNumThreads(-1);
  time_in_turns(
      state, [] { look_up(m().y, m().out, neon::Workers::kCapture); },
      [] { look_up(m().y, m().out, neon::Workers::kOpenCv); });
}

// Both start together, so that one's loop is running when the other's starts.
void two_at_once(neon::Workers workers) {
  std::latch start(2);
  std::thread other([&] {
    start.arrive_and_wait();
    look_up(m().y2, m().out2, workers);
  });
  start.arrive_and_wait();
  look_up(m().y, m().out, workers);
  other.join();
}

void two_lanes(benchmark::State& state) {
  cv::setNumThreads(-1);
  time_in_turns(
      state, [] { two_at_once(neon::Workers::kCapture); },
      [] { two_at_once(neon::Workers::kOpenCv); });
}

BENCHMARK(alone)->Name("bands_alone")->Iterations(40)->Unit(benchmark::kMillisecond);
BENCHMARK(two_lanes)->Name("bands_two_lanes")->Iterations(40)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qohdr::bench

// Times a routine in turns with a rival, so that both meet the same load, and what benchmarks
// share.
#pragma once

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <opencv2/core.hpp>

namespace qohdr::bench {

// Noise in 0..255, at 12 MP or with its sides divided by `reduction`.
inline cv::Mat random_frame(int type, int reduction = 1) {
  cv::Mat frame(cv::Size(4000, 3000) / reduction, type);
  cv::randu(frame, cv::Scalar::all(0), cv::Scalar::all(256));
  return frame;
}

// The milliseconds that one call takes.
template <typename Run>
double milliseconds(Run&& run) {
  cv::TickMeter meter;
  meter.start();
  run();
  meter.stop();
  return meter.getTimeMilli();
}

// Runs ours and the rival in turns, a first time and then once each iteration, and reports the best
// time of each and the ratio of the two.
template <typename Ours, typename Rival>
void time_in_turns(benchmark::State& state, Ours&& ours, Rival&& rival) {
  double ours_ms = milliseconds(ours), rival_ms = milliseconds(rival);
  for (auto _ : state) {
    ours_ms = std::min(ours_ms, milliseconds(ours));
    rival_ms = std::min(rival_ms, milliseconds(rival));
  }
  state.counters = {{"ours_ms", ours_ms}, {"rival_ms", rival_ms}, {"ratio", ours_ms / rival_ms}};
}

// The settings of a benchmark of a routine that takes milliseconds and may run on several threads:
// timed by the wall clock, with the CPU time of the whole process beside it.
inline void in_milliseconds(benchmark::internal::Benchmark* benchmark) {
  benchmark->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();
  benchmark->MinWarmUpTime(0.01)->MinTime(1);
}

// A CPU routine, on one thread.
inline void side_by_side(benchmark::State& state, void (*ours)(), void (*rival)()) {
  cv::setNumThreads(1);
  // Results get recycled pages, as they do from the memory cache during a capture.
  mallopt(M_MMAP_MAX, 0);
  mallopt(M_TRIM_THRESHOLD, INT_MAX);
  time_in_turns(state, ours, rival);
}

}  // namespace qohdr::bench

#define SIDE_BY_SIDE(name, ours, rival)                \
  BENCHMARK_CAPTURE(                                   \
      side_by_side, name, [] { ours; }, [] { rival; }) \
      ->Name(#name)                                    \
      ->Iterations(15)                                 \
      ->Unit(benchmark::kMillisecond)

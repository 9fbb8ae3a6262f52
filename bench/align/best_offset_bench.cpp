// The search of a thing's shift between the two darker frames of a 12 MP chain, beside the same
// search made of OpenCV's absdiff, min and mean at each offset: over what differs at an eighth of
// the size, far, and over the whole frame about the camera's shift, near.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <limits>

#include "align/zoom/best_offset.h"
#include "align/zoom/image_steps.h"
#include "bench/side_by_side.h"

namespace qohdr {
namespace {

struct Search {
  cv::Mat own, other, counted;
  cv::Rect at;
  int reach;
};

// The argument 0 is the far search over a thing's box at an eighth of 12 MP, 1 the near one over
// the whole frame.
Search search(int which) {
  const cv::Size frame = which == 0 ? cv::Size(500, 375) : cv::Size(4000, 3000);
  cv::Mat other(frame, CV_8UC1);
  cv::RNG(1).fill(other, cv::RNG::UNIFORM, 0, 256);
  const cv::Rect at = which == 0 ? cv::Rect(140, 168, 104, 76) : cv::Rect({}, frame);
  const cv::Mat own = zoom::at_offset(other, at, {-30, 0});
  cv::Mat counted(at.size(), CV_8UC1, cv::Scalar(0));
  if (which == 0) counted(cv::Rect({}, at.size() / 2)).setTo(255);
  return {own, other, which == 0 ? counted : cv::Mat(), at, which == 0 ? 78 : 2};
}

void best_offset(benchmark::State& state) {
  const Search s = search(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    benchmark::DoNotOptimize(zoom::best_offset(s.own, s.other, s.at, s.counted, {}, s.reach));
  }
}

void opencv_offsets(benchmark::State& state) {
  const Search s = search(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    double least = std::numeric_limits<double>::max();
    cv::Mat difference;
    for (int dy = -s.reach; dy <= s.reach; ++dy) {
      for (int dx = -s.reach; dx <= s.reach; ++dx) {
        cv::absdiff(s.own, zoom::at_offset(s.other, s.at, {dx, dy}), difference);
        least =
            std::min(least, cv::mean(cv::min(difference, zoom::kCappedDifference), s.counted)[0]);
      }
    }
    benchmark::DoNotOptimize(least);
  }
}

BENCHMARK(best_offset)->Arg(0)->Arg(1)->Apply(bench::in_milliseconds);
BENCHMARK(opencv_offsets)->Arg(0)->Arg(1)->Apply(bench::in_milliseconds);

}  // namespace
}  // namespace qohdr

// The hull of a thing's outline in a 12 MP frame, drawn from its rows' ends, beside the same hull
// drawn from the list of all its pixels.

#include <benchmark/benchmark.h>

#include <opencv2/imgproc.hpp>
#include <vector>

#include "align/zoom/image_steps.h"
#include "bench/side_by_side.h"

namespace qohdr {
namespace {

// A thing of a few megapixels with a notch, and specks about it.
cv::Mat outline() {
  cv::Mat mask(cv::Size(4000, 3000), CV_8UC1, cv::Scalar(0));
  cv::ellipse(mask, {1800, 1500}, {900, 700}, 20, 0, 360, 255, cv::FILLED);
  cv::rectangle(mask, cv::Rect(1700, 700, 200, 600), 0, cv::FILLED);
  cv::RNG rng(3);
  for (int k = 0; k < 200; ++k) mask.at<uchar>(rng.uniform(0, 3000), rng.uniform(0, 4000)) = 255;
  return mask;
}

void convex_hull_of(benchmark::State& state) {
  const cv::Mat mask = outline();
  cv::Mat hull;
  bench::time_in_turns(
      state, [&] { hull = zoom::convex_hull_of(mask); },
      [&] {
        std::vector<cv::Point> pixels, corners;
        cv::findNonZero(mask, pixels);
        cv::convexHull(pixels, corners);
        hull = cv::Mat(mask.size(), CV_8UC1, cv::Scalar(0));
        cv::fillConvexPoly(hull, corners, cv::Scalar(255));
      });
}

BENCHMARK(convex_hull_of)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
}  // namespace qohdr

// How far the dark frame may lie below the reference beside a sky of a 12 MP binned frame that a
// jagged skyline bounds: the mean of the sky's miss taken at the edge pixels alone, beside two
// float blurs, a division and the bound's levels over the whole frame.

#include <benchmark/benchmark.h>

#include <opencv2/imgproc.hpp>
#include <vector>

#include "bench/side_by_side.h"
#include "deghost/channels.h"
#include "deghost/masked_mean.h"
#include "tests/deghost/blurred_masked_mean.h"

namespace qohdr {
namespace {

constexpr int kWindow = 7;            // binned pixels
constexpr int kMost = 48;             // levels
constexpr int kStillDifference = 10;  // levels

void masked_means_at(benchmark::State& state) {
  const cv::Mat below = bench::random_frame(CV_8UC3, 4) / 8;
  cv::Mat sky(below.size(), CV_8UC1, cv::Scalar(0));
  cv::RNG rng(2);
  for (int x = 0; x < sky.cols; ++x) sky.col(x).rowRange(0, 300 + rng.uniform(-40, 40)).setTo(255);
  cv::Mat near;
  cv::dilate(sky, near, cv::Mat::ones(5, 5, CV_8UC1));
  const cv::Mat edges = near & ~sky;
  cv::Mat within;
  bench::time_in_turns(
      state,
      [&] {
        within = edges.clone();
        std::vector<cv::Point> edge;
        cv::findNonZero(within, edge);
        const std::vector<cv::Vec3f> means = qohdr::masked_means_at(below, sky, kWindow, edge);
        for (size_t k = 0; k < edge.size(); ++k) {
          for (int c = 0; c < 3; ++c) {
            if (below.at<cv::Vec3b>(edge[k])[c] >
                capped_level(means[k][c], kMost, kStillDifference)) {
              within.at<uchar>(edge[k]) = 0;
            }
          }
        }
      },
      [&] {
        const cv::Mat means = test::blurred_masked_mean(below, sky, kWindow);
        cv::Mat allowed, beyond;
        cv::Mat(cv::min(means, kMost)).convertTo(allowed, CV_8UC3, 1, kStillDifference);
        cv::subtract(below, allowed, beyond);
        within = edges & (channel_max(beyond) == 0);
      });
  state.counters["edge_pixels"] = cv::countNonZero(edges);
}

BENCHMARK(masked_means_at)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
}  // namespace qohdr

// process_zoom on a 12 MP bracket, beside OpenCV's DIS flow and remap on the same two frame pairs,
// and the global homography of its brighter frame.

#include <benchmark/benchmark.h>

#include <opencv2/imgproc.hpp>
#include <opencv2/video/tracking.hpp>

#include "align/global/global_homography.h"
#include "align/local_align.h"
#include "bench/side_by_side.h"
#include "gpu/opencl_resource.h"
#include "neon/binning.h"
#include "support/scope_exit.h"
#include "tools/burst.h"

namespace qohdr {
namespace {

const cv::Size kSize(4000, 3000);

std::vector<test::Frame> hand_held_bracket(int object_step) {
  return test::render_burst(
      test::Scene(kSize),
      test::plan_burst({-12, 0, 6}, {.hand_held = true, .object_step = object_step, .noise = 2}));
}

const std::vector<test::Frame>& bracket() {
  static const std::vector<test::Frame> kFrames = hand_held_bracket(12);
  return kFrames;
}

// The object moves farther from frame to frame than the flow reaches, so that it is searched for.
const std::vector<test::Frame>& far_moved_bracket() {
  static const std::vector<test::Frame> kFrames = hand_held_bracket(160);
  return kFrames;
}

// The first argument is the reference. With 2, the flow is searched at half size instead of a
// quarter. With a second argument of 1, the object moved far.
void process_zoom(benchmark::State& state) {
  const std::vector<test::Frame>& frames = state.range(1) != 0 ? far_moved_bracket() : bracket();
  HdrImplementArgs args;
  args.meta.zoom = 1;
  if (!OpenclResource::instance().initialize(kSize.width, kSize.height, &args.meta)) {
    return state.SkipWithError("OpenCL is not available");
  }
  const ScopeExit release([] { OpenclResource::instance().release(); });
  std::vector<cv::Mat> y(frames.size()), uv(frames.size());
  SharedImages y_clis, uv_clis;
  for (const test::Frame& frame : frames) {
    y_clis.push_back(make_cli_like(frame.y));
    uv_clis.push_back(make_cli_like(frame.uv));
  }
  for (auto _ : state) {
    state.PauseTiming();
    for (size_t i = 0; i < y.size(); ++i) {
      frames[i].y.copyTo(y[i]);
      frames[i].uv.copyTo(uv[i]);
    }
    state.ResumeTiming();
    bool global_align_failed = false;
    localAlign(args).process_zoom(y, uv, y_clis, uv_clis, static_cast<int>(state.range(0)),
                                  global_align_failed);
    ocl_finish();
  }
}

void opencv_dis_and_remap(benchmark::State& state) {
  const cv::Ptr<cv::DISOpticalFlow> dis =
      cv::DISOpticalFlow::create(cv::DISOpticalFlow::PRESET_FAST);
  cv::Mat2f positions(kSize);
  positions.forEach([](cv::Vec2f& p, const int* at) { p = cv::Vec2f(at[1], at[0]); });
  const test::Frame& reference = bracket()[1];
  cv::Mat map, chroma_map, y, uv;
  for (auto _ : state) {
    for (const test::Frame& frame : {bracket()[0], bracket()[2]}) {
      if (!map.empty()) map.setTo(0);  // or it would be taken for a first guess
      dis->calc(reference.y, frame.y, map);
      map += positions;
      cv::remap(frame.y, y, map, {}, cv::INTER_LINEAR, cv::BORDER_REPLICATE);
      cv::resize(map, chroma_map, kSize / 2, 0, 0, cv::INTER_NEAREST);
      chroma_map *= 0.5;
      cv::remap(frame.uv, uv, chroma_map, {}, cv::INTER_LINEAR, cv::BORDER_REPLICATE);
    }
  }
}

// The argument 1 lets areas without corners take faint ones, as a brighter frame does; with 0 the
// corners are those that a darker frame takes.
void global_homography(benchmark::State& state) {
  const cv::Mat& frame = bracket()[2].y;
  const cv::Mat& reference = bracket()[1].y;
  const cv::Mat reduced = binning_by4_8UC1_neon(reference);
  for (auto _ : state) {
    GLOBAL_ALIGN_PARA params;
    load_global_align_params(params);
    const std::vector<CornerPoint> corners =
        block_corners(params, reduced, frame.size(), state.range(0) != 0);
    benchmark::DoNotOptimize(homography_from_corner_blocks(params, corners, frame, reference));
    state.counters["corners"] = static_cast<double>(corners.size());
  }
}

BENCHMARK(process_zoom)->Args({1, 0})->Args({2, 0})->Args({1, 1})->Apply(bench::in_milliseconds);
BENCHMARK(opencv_dis_and_remap)->Apply(bench::in_milliseconds);
BENCHMARK(global_homography)->Arg(0)->Arg(1)->Apply(bench::in_milliseconds);

}  // namespace
}  // namespace qohdr

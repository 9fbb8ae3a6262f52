// The chain that aligns each darker frame onto the next brighter one, about the brightest frame, on
// a burst whose thing moved far between the exposures, in turns with the same burst whose thing
// stood still. The ratio is what finding the thing, warping after it and cutting it out costs on
// top of the alignment itself.

#include <benchmark/benchmark.h>

#include "align/local_align.h"
#include "bench/side_by_side.h"
#include "gpu/opencl_resource.h"
#include "support/scope_exit.h"
#include "tools/burst.h"

namespace qohdr {
namespace {

// A held camera, two darker frames and the reference last, as the front camera takes them.
std::vector<test::Frame> darker_burst(cv::Size size, int object_step) {
  return test::render_burst(
      test::Scene(size),
      test::plan_burst({-24, -12, 0}, {.reference = 2, .object_step = object_step, .noise = 2}));
}

// The thing moves on by this share of the frame's width from one exposure to the next: farther
// than the flow reaches, so that it is searched for.
constexpr double kFarStep = 0.06;

struct Planes {
  std::vector<cv::Mat> y, uv;

  explicit Planes(const std::vector<test::Frame>& frames) {
    for (const test::Frame& frame : frames) {
      y.push_back(frame.y);
      uv.push_back(frame.uv);
    }
  }
};

// The pixels that the cut-outs filled, over both darker frames.
int align_chain(const Planes& burst, SharedImages& y_clis, SharedImages& uv_clis) {
  bool global_align_failed = false;
  std::vector<CutOutCells> cut_outs;
  localAlign(HdrImplementArgs())
      .process(burst.y, burst.uv, y_clis, uv_clis, 2, global_align_failed, nullptr, nullptr,
               &cut_outs);
  ocl_finish();
  int filled = 0;
  for (const CutOutCells& cut : cut_outs) {
    if (!cut.filled.empty()) filled += cv::countNonZero(cut.filled);
  }
  return filled;
}

// The argument is the frame's width; it is 4:3.
void chain_with_a_far_mover(benchmark::State& state) {
  const cv::Size size(static_cast<int>(state.range(0)), static_cast<int>(state.range(0)) * 3 / 4);
  const Planes moved(darker_burst(size, static_cast<int>(kFarStep * size.width)));
  const Planes still(darker_burst(size, 0));
  HdrImplementArgs args;
  if (!OpenclResource::instance().initialize(size.width, size.height, &args.meta)) {
    return state.SkipWithError("OpenCL is not available");
  }
  const ScopeExit release([] { OpenclResource::instance().release(); });
  SharedImages y_clis, uv_clis;
  for (size_t i = 0; i < moved.y.size(); ++i) {
    y_clis.push_back(make_cli_like(moved.y[i]));
    uv_clis.push_back(make_cli_like(moved.uv[i]));
  }
  int filled = 0;
  bench::time_in_turns(
      state, [&] { filled = align_chain(moved, y_clis, uv_clis); },
      [&] { align_chain(still, y_clis, uv_clis); });
  // That the thing was cut out, and its place filled: else the ratio times the search alone.
  state.counters["filled"] = filled;
}

BENCHMARK(chain_with_a_far_mover)
    ->Arg(2048)
    ->Arg(4000)
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
}  // namespace qohdr

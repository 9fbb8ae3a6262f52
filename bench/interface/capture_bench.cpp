// Whole captures of 12 megapixels through the exported API, beside OpenCV's alignment and fusion.
#include <benchmark/benchmark.h>

#include <opencv2/photo.hpp>

#include "tests/interface/modes.h"
#include "tests/support/settings.h"
#include "tools/library_log.h"

namespace qohdr::test {
namespace {

const Scene& scene() {
  static const Scene scene({4000, 3000});
  return scene;
}

// The budget and the product name are set before the burst is shot and stay in force for every
// capture of this mode; the scoped objects end with the function, ahead of the next mode.
void capture(benchmark::State& state, const Mode& mode) {
  const ScopedEnvironment patience("QOHDR_TIME_BUDGET", "1e9");
  const ScopedProperty product("ro.build.product", mode.product);
  const tools::LibraryLog log(/*shown=*/false);
  const tools::Burst burst = mode.shoot(scene());
  take_photograph(burst);  // compiles the kernels
  for (auto _ : state) {
    const tools::Photograph photograph = take_photograph(burst);
    state.SetIterationTime(photograph.seconds);
    // A failed capture, or one that hands back an input frame, could finish early and pass for a
    // fast one, so it is reported as an error instead of a time.
    if (photograph.result != 0 || photograph.is_an_input_frame) state.SkipWithError("not fused");
  }
}

void opencv_fusion(benchmark::State& state) {
  std::vector<cv::Mat> pictures, aligned;
  for (const Frame& frame : all_modes()[0].shoot(scene()).frames) pictures.push_back(to_bgr(frame));
  cv::Mat fused;
  for (auto _ : state) {
    // Six bits let the alignment search shifts of up to 63 pixels, and without the cut the frames
    // keep their full size.
    cv::createAlignMTB(6, 4, /*cut=*/false)->process(pictures, aligned);
    cv::createMergeMertens(1, 1, 1)->process(aligned, fused);
  }
}
BENCHMARK(opencv_fusion)->UseRealTime()->Iterations(5)->Unit(benchmark::kMillisecond);

const bool kRegistered = [] {
  for (const Mode& mode : all_modes()) {
    benchmark::RegisterBenchmark((std::string("capture/") + mode.name).c_str(), capture, mode)
        ->UseManualTime()
        ->Iterations(5)
        ->Unit(benchmark::kMillisecond);
  }
  return true;
}();

}  // namespace
}  // namespace qohdr::test

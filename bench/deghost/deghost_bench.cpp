// The entry points on a 12 MP burst with a moving object. The yardstick is what merely binning the
// frames and converting them to BGR costs with OpenCV.
#include <benchmark/benchmark.h>

#include <opencv2/imgproc.hpp>

#include "deghost/deghost.h"
#include "gpu/opencl_resource.h"
#include "tools/burst.h"

namespace qohdr::test {
namespace {

const cv::Size kFrameSize(4000, 3000);

const std::vector<Frame>& bracket() {
  static const std::vector<Frame> frames = [] {
    std::vector<Frame> burst = render_burst(
        Scene(kFrameSize / 4), plan_burst({-12, 0, 6}, {.object_step = 40, .noise = 1}));
    for (Frame& frame : burst) {
      cv::resize(frame.y, frame.y, kFrameSize);
      cv::resize(frame.uv, frame.uv, kFrameSize / 2);
    }
    return burst;
  }();
  return frames;
}

void opencv_binning(benchmark::State& state) {
  const std::vector<Frame>& frames = bracket();
  for (auto _ : state) {
    for (const Frame& frame : frames) {
      Frame binned;
      cv::resize(frame.y, binned.y, kFrameSize / 4, 0, 0, cv::INTER_AREA);
      cv::resize(frame.uv, binned.uv, kFrameSize / 8, 0, 0, cv::INTER_AREA);
      benchmark::DoNotOptimize(to_bgr(binned));
    }
  }
}
BENCHMARK(opencv_binning)->Unit(benchmark::kMillisecond)->UseRealTime();

struct Capture {
  HdrImplementArgs args;
  SharedImages Y;
  SharedImages UV;
  std::vector<cv::Mat> masks;
  HDRData hdr;
};

void deghosting(benchmark::State& state, void (*entry)(Capture&)) {
  HdrImplementArgs args;
  args.meta.config.camera_id = REAR_CAMERA1;
  OpenclResource::instance().initialize(kFrameSize.width, kFrameSize.height, &args.meta);
  for (auto _ : state) {
    state.PauseTiming();
    Capture capture;
    capture.args = args;
    for (const Frame& frame : bracket()) {
      capture.Y.push_back(make_cli_copy(frame.y));
      capture.UV.push_back(make_cli_copy(frame.uv));
    }
    state.ResumeTiming();
    entry(capture);
    ocl_finish();
  }
  OpenclResource::instance().release();
}

constexpr int kFirstEv = 0;  // the host's report for the first frame, in sixths of a stop

void normal(Capture& c) { Deghost(c.args, kFirstEv).deghost_process(c.Y, c.UV, c.masks, c.hdr, 1); }
void normal_zsl(Capture& c) {
  c.args.use_zsl_input = true;
  normal(c);
}
void selfie(Capture& c) { Deghost(c.args, kFirstEv).deghost_process(c.Y, c.UV, c.masks, c.hdr, 2); }
void v2(Capture& c) {
  Deghost(c.args, kFirstEv).deghost_process_v2(c.Y, c.UV, c.masks, c.hdr.YUV_bin4, 1, false, 1);
}
void flash(Capture& c) { Deghost(c.args, kFirstEv).deghost_process_flash(c.Y, c.UV, 2); }
void low_light(Capture& c) {
  Deghost(c.args, kFirstEv).deghost_process_ll(c.Y, c.UV, {1, 1, 1}, 1, true);
}

#define DEGHOST_BENCHMARK(entry)              \
  BENCHMARK_CAPTURE(deghosting, entry, entry) \
      ->MinWarmUpTime(0.1)                    \
      ->Unit(benchmark::kMillisecond)         \
      ->UseRealTime()

DEGHOST_BENCHMARK(normal);
DEGHOST_BENCHMARK(normal_zsl);
DEGHOST_BENCHMARK(selfie);
DEGHOST_BENCHMARK(v2);
DEGHOST_BENCHMARK(flash);
DEGHOST_BENCHMARK(low_light);

}  // namespace
}  // namespace qohdr::test

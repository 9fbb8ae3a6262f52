// The entry points on a 12 MP burst with a moving object. The yardstick is what merely binning the
// frames and converting them to BGR costs with OpenCV.
#include <benchmark/benchmark.h>

#include <opencv2/imgproc.hpp>

#include "bench/side_by_side.h"
#include "deghost/deghost.h"
#include "deghost/thin_runs.h"
#include "gpu/opencl_resource.h"
#include "tests/deghost/plain_runs.h"
#include "tools/burst.h"

namespace qohdr::test {
namespace {

const cv::Size kFrameSize(4000, 3000);

const std::vector<Frame>& bracket() {
  // Rendered once and shared by the benchmarks. The scene is drawn at 1000 x 750 and then enlarged
  // four times, so the object's step of 40 pixels becomes 160 in the full frame; chroma is scaled
  // to half the luma's size, 2000 x 1500.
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
      // Luma comes down to 1000 x 750 and chroma to 500 x 375, which keeps the half-size chroma
      // that the conversion to BGR takes.
      cv::resize(frame.y, binned.y, kFrameSize / 4, 0, 0, cv::INTER_AREA);
      cv::resize(frame.uv, binned.uv, kFrameSize / 8, 0, 0, cv::INTER_AREA);
      benchmark::DoNotOptimize(to_bgr(binned));
    }
  }
}
BENCHMARK(opencv_binning)->Unit(benchmark::kMillisecond)->UseRealTime();

// What one call of an entry point reads and writes. It is built anew for each iteration, so
// nothing an entry leaves in the images, masks or HDR data reaches the next one.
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
    // Copying the frames into shared images is set-up and stays off the clock.
    state.PauseTiming();
    Capture capture;
    capture.args = args;
    for (const Frame& frame : bracket()) {
      capture.Y.push_back(make_cli_copy(frame.y));
      capture.UV.push_back(make_cli_copy(frame.uv));
    }
    state.ResumeTiming();
    entry(capture);
    // Waits for the queued GPU work; without it the time could end before the work does.
    ocl_finish();
  }
  OpenclResource::instance().release();
}

constexpr int kFirstEv = 0;  // the host's report for the first frame, in sixths of a stop

void normal(Capture& c) { Deghost(c.args, kFirstEv).deghost_process(c.Y, c.UV, c.masks, c.hdr, 1); }
void normal_zsl(Capture& c) {
  // The flag is the only difference from normal, so the two times can be compared directly.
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

// The thin-run rule on the lumas of a quarter of a 12 MP frame, where a few slivers and a grain of
// single pixels stand far from the prediction, beside the same map from OpenCV's labelling.
struct ThinRunsInput {
  cv::Mat repair, frame, predicted;
};

const ThinRunsInput& thin_runs_input() {
  static const ThinRunsInput input = [] {
    const cv::Size quarter = kFrameSize / 4;
    ThinRunsInput in{cv::Mat(quarter / 2, CV_8UC1), cv::Mat(), cv::Mat(quarter, CV_8UC1)};
    // The upper bound of randu is exclusive for integers, hence the + 1 to include the full
    // weight.
    cv::randu(in.repair, 0, kFullWeight + 1);
    cv::randu(in.predicted, 60, 160);
    cv::Mat grain(quarter, CV_32F), far;
    cv::randu(grain, 0, 1);
    // About one pixel in 200 is marked, some 3750 of the 750000.
    far = grain < 0.005;
    cv::RNG rng(1);
    for (int i = 0; i < 20; ++i) {
      const cv::Point from(rng.uniform(0, quarter.width), rng.uniform(0, quarter.height));
      cv::line(far, from, from + cv::Point(rng.uniform(-200, 200), rng.uniform(-200, 200)), 255,
               1 + i % 3);
    }
    // The frame starts as a copy because the masked add writes only the marked pixels, and the
    // others must equal the prediction. Predicted levels are 60 to 159, so adding 60 gives at most
    // 219 and never saturates.
    in.frame = in.predicted.clone();
    cv::add(in.frame, 60, in.frame, far);
    return in;
  }();
  return input;
}

using bench::side_by_side;
SIDE_BY_SIDE(
    thin_runs,
    benchmark::DoNotOptimize(with_thin_runs(thin_runs_input().repair, thin_runs_input().frame,
                                            thin_runs_input().predicted)),
    benchmark::DoNotOptimize(plainly_with_runs(thin_runs_input().repair, thin_runs_input().frame,
                                               thin_runs_input().predicted)));

// Uses the entry's name both as the label and as the function to call. The warm-up keeps costs
// that only the first runs bear out of the result, and real time counts the waiting for the GPU,
// which the thread's CPU time would miss.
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

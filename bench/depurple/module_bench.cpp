// The module on a 4000 x 3000 frame, with the compiled-in weights and with neutral ones, which
// should cost the same: twelve patches in three runs of the network.
#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>

#include "depurple/depurple.h"
#include "models/purple_fringe/graph.h"

namespace qoa_deblur {
namespace {

void Module(benchmark::State& state, const Network& network) {
  const cv::Size size(4000, 3000);
  cv::Mat memory(size.height * 3 / 2, size.width, CV_8UC1);
  cv::randu(memory, 40, 216);
  qohdr::QoImageBuffer frame = {qohdr::QoImageBuffer::kNv12,
                                size.width,
                                size.height,
                                {size.width, size.width},
                                {memory.data, memory.data + size.area()}};
  // The first run builds the kernels.
  if (deblur_init(nullptr, network) != 0 || !deblurProcess(&frame, &frame)) {
    deblur_release();
    return state.SkipWithError("the module does not run");
  }
  for (auto _ : state) benchmark::DoNotOptimize(deblurProcess(&frame, &frame));
  deblur_release();
}

void Trained(benchmark::State& state, vexa::RuntimeType runtime) {
  Module(state, {.runtime = runtime, .cpu_threads = 4});  // the compiled-in model
}

void Neutral(benchmark::State& state, vexa::RuntimeType runtime) {
  static const models::Weights weights = models::NeutralPurpleFringeWeights();
  Module(state, {models::Model(weights), runtime, 4});
}

void OnTheClock(benchmark::internal::Benchmark* run) {
  run->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();
}

BENCHMARK_CAPTURE(Neutral, opencl, vexa::RT_OPENCL)->Apply(OnTheClock);
BENCHMARK_CAPTURE(Trained, opencl, vexa::RT_OPENCL)->Apply(OnTheClock);
BENCHMARK_CAPTURE(Neutral, cpu, vexa::RT_CPU)->Apply(OnTheClock);
BENCHMARK_CAPTURE(Trained, cpu, vexa::RT_CPU)->Apply(OnTheClock);

}  // namespace
}  // namespace qoa_deblur

// One run of each network on each runtime. The shipped portrait weights run beside neutral ones
// of the same graph, which should take as long.
#include <benchmark/benchmark.h>

#include "models/model.h"
#include "models/portrait/graph.h"

namespace models {
namespace {

// Handles networks with one input and one output, whose buffers are sized from the model's shapes.
// Every input value is 0.5. The thread count is the benchmark's first argument, so each
// registration has to supply one, OpenCL's included.
void Run(benchmark::State& state, const Model& model, vexa::RuntimeType runtime) {
  const std::vector<float> input(ElementCount(model.input_shape()), 0.5f);
  std::vector<float> output(ElementCount(model.output_shape()));
  vexa::VexaEngineConfig config(runtime);
  config.SetCPUThreadPolicy(static_cast<int>(state.range(0)), vexa::AFFINITY_NONE);
  config.SetGPUContext(vexa::GPUContextBuilder().Finalize());
  vexa::VexaEngine engine(config);
  // The first run builds the kernels.
  if (!model.LoadInto(engine).ok() || !model.Run(engine, input, output).ok()) {
    return state.SkipWithError("the network does not run");
  }
  for (auto _ : state) benchmark::DoNotOptimize(model.Run(engine, input, output));
}

void Portrait(benchmark::State& state, vexa::RuntimeType runtime) {
  Run(state, photo_net_b184_version1_20190506(), runtime);
}

void NeutralPortrait(benchmark::State& state, vexa::RuntimeType runtime) {
  // Built once and kept for all thread counts; being static, the weights also outlive the Model
  // made from them.
  static const Weights neutral = NeutralPortraitWeights();
  Run(state, Model(neutral), runtime);
}

void PurpleFringe(benchmark::State& state, vexa::RuntimeType runtime) {
  Run(state, depurple_gpu_downsample_4x_20210513(), runtime);
}

// Much of the work may run on pool threads or the device, which the calling thread's CPU time
// would miss. So wall time decides, and the CPU time shown is that of the whole process.
void OnTheClock(benchmark::internal::Benchmark* run) {
  run->ArgName("cpu_threads")
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime()
      ->MeasureProcessCPUTime();
}

BENCHMARK_CAPTURE(Portrait, cpu, vexa::RT_CPU)->Apply(OnTheClock)->Arg(1)->Arg(2)->Arg(4);
BENCHMARK_CAPTURE(Portrait, opencl, vexa::RT_OPENCL)->Apply(OnTheClock)->Arg(1);
BENCHMARK_CAPTURE(NeutralPortrait, cpu, vexa::RT_CPU)->Apply(OnTheClock)->Arg(1)->Arg(2)->Arg(4);
BENCHMARK_CAPTURE(NeutralPortrait, opencl, vexa::RT_OPENCL)->Apply(OnTheClock)->Arg(1);
BENCHMARK_CAPTURE(PurpleFringe, cpu, vexa::RT_CPU)->Apply(OnTheClock)->Arg(1)->Arg(4);
BENCHMARK_CAPTURE(PurpleFringe, opencl, vexa::RT_OPENCL)->Apply(OnTheClock)->Arg(1);

}  // namespace
}  // namespace models

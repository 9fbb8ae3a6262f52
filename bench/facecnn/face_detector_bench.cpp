#include "facecnn/face_detector.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>

#include "facecnn/conv/reference.h"

namespace facecnn {
namespace {

template <class T>
std::vector<T> Noise(size_t count) {
  std::vector<T> values(count);
  std::minstd_rand random;
  std::ranges::generate(values, [&] { return static_cast<T>(random() % 128); });
  return values;
}

// What a rear capture of 4000 x 3000 asks for, once or twice. The time does not depend on the
// weights.
void DetectOnCropOf12Mp(benchmark::State& state) {
  constexpr int kWidth = 4000 / 8;
  constexpr int kHeight = 3000 / 8;
  const std::vector<uint8_t> crop = Noise<uint8_t>(kWidth * kHeight);
  FaceDetector detector;
  if (!detector.Init()) state.SkipWithError("the model does not load");
  for (auto _ : state) benchmark::DoNotOptimize(detector.Detect(crop.data(), kWidth, kHeight, 1));
}
BENCHMARK(DetectOnCropOf12Mp)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime();

void Scalar(const ConvArgs& args) {
  ConvInt8Reference(args, args.input, args.weights, args.stage.bias, 1, args.output);
}

// One of the network's heaviest layers.
void Conv3x3(benchmark::State& state, void (*kernel)(const ConvArgs&)) {
  constexpr ConvGeometry kLayer{32, 34, 26, 32, 32, 24, 3, 1, 1};
  const auto input = Noise<int8_t>(32 * 34 * 26);
  const auto weights = Noise<int8_t>(32 * kLayer.taps());
  const auto bias = Noise<int16_t>(32);
  const auto multipliers = Noise<int32_t>(32);
  std::vector<int16_t> output(32 * kLayer.positions());
  for (auto _ : state) {
    kernel({kLayer,
            input.data(),
            weights.data(),
            {bias.data(), multipliers.data()},
            false,
            output.data()});
  }
}
BENCHMARK_CAPTURE(Conv3x3, direct, ConvDirect)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Conv3x3, im2col, ConvIm2colGemm)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Conv3x3, scalar, Scalar)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace facecnn

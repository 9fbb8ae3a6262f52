#include "facecnn/face_detector.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "facecnn/conv/reference.h"
#include "facecnn/model/face_graph.h"
#include "platform/embedded_file.h"

namespace facecnn {

std::span<const platform::EmbeddedFile> BenchPictures();  // defined by the build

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

// A rear capture's frame of 4000 x 3000 with a face in it, with the model that the build embedded
// and with the neutral one, which finds nothing. A trained model must cost no more: it runs the
// same layers, and only its few candidate boxes add to the work.
void DetectOn12Mp(benchmark::State& state, bool trained) {
  static const Bytes neutral = WriteFaceModel(NeutralFaceWeights());
  const std::string_view jpeg = BenchPictures().front().contents;
  const cv::Mat portrait = cv::imdecode(
      cv::Mat(1, static_cast<int>(jpeg.size()), CV_8UC1, const_cast<char*>(jpeg.data())),
      cv::IMREAD_GRAYSCALE);
  cv::Mat frame;
  cv::copyMakeBorder(portrait, frame, 0, 0, 67, 67, cv::BORDER_REFLECT);
  cv::resize(frame, frame, {4000, 3000}, 0, 0, cv::INTER_LINEAR);
  FaceDetector detector(trained ? EmbeddedFaceModel() : std::span<const uint8_t>(neutral));
  if (!detector.Init()) state.SkipWithError("the model does not load");
  size_t faces = 0;
  for (auto _ : state) faces = detector.Detect(frame.data, frame.cols, frame.rows, 0).size();
  state.counters["faces"] = static_cast<double>(faces);
}
BENCHMARK_CAPTURE(DetectOn12Mp, neutral, false)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime();
BENCHMARK_CAPTURE(DetectOn12Mp, trained, true)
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

// The portrait network's convolutions, each with its bias and ReLU6, beside OpenCV's dnn module.
// The two run in turns, and each reports its median time. On several threads the engine also runs
// on one in the same turns, so that a busy machine weighs on all three alike.
//
// One pool serves the engine's layers at each thread count, as an engine's pool serves every layer
// of its network: what it has learnt of the machine on one layer holds for the next.
//
// On a busy machine a contender's times fall in two groups, those that kept their core and those
// that lost it once, and a median may land in either. So the ratios come twice: of the medians,
// and of the means, which weigh the lost cores as often as they happened. A few lost cores of many
// milliseconds decide a mean of short turns, so the turns that took more than twice the median of
// the engine's one thread are counted too, of four threads and of one: if four threads lost their
// cores more often, the counts would show it.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <functional>
#include <map>
#include <numeric>
#include <opencv2/dnn.hpp>
#include <string>

#include "bench/side_by_side.h"
#include "tests/vexa/support/cpu_rig.h"

namespace vexa::test {
namespace {

constexpr float kLimit = 6;

struct Layer {
  const char* name;
  int side, in_channels, out_channels;
  int kernel = 1, stride = 1, dilation = 1;
  bool depthwise = false;

  int pad() const { return kernel / 2 * dilation; }
};

constexpr Layer Depthwise(const char* name, int side, int channels, int stride, int dilation = 1) {
  return {name, side, channels, channels, 3, stride, dilation, true};
}

constexpr Layer kLayers[] = {
    {"1x1/92/16to96", 92, 16, 96},
    {"1x1/46/144to24", 46, 144, 24},
    {"1x1/46/304to256", 46, 304, 256},
    {"1x1/23/32to192", 23, 32, 192},
    {"1x1/12/160to960", 12, 160, 960},
    {"1x1/12/1280to256", 12, 1280, 256},
    {"3x3s2/184/3to32", 184, 3, 32, 3, 2},
    {"3x3/184/2to2", 184, 2, 2, 3},
    {"3x3/46/32to32", 46, 32, 32, 3},  // not in the network: Winograd's kernel
    Depthwise("depthwise/92/32", 92, 32, 1),
    Depthwise("depthwise/46/304", 46, 304, 1),
    Depthwise("depthwise/23/192", 23, 192, 1),
    Depthwise("depthwise/12/576", 12, 576, 1),
    Depthwise("depthwise_s2/92/96", 92, 96, 2),
    Depthwise("depthwise_s2/23/192", 23, 192, 2),
    Depthwise("depthwise_d2/12/960", 12, 960, 1, 2),
    Depthwise("depthwise_d6/12/320", 12, 320, 1, 6),
};

TestGraph OurNetwork(const Layer& layer, const TestTensor& input, const TestTensor& filter,
                     const TestTensor& bias) {
  TestGraph graph;
  graph.Input("input", input);
  graph.Weight("filter", filter);
  graph.Weight("bias", bias);
  graph.Op(layer.depthwise ? "DepthwiseConv2d" : "Conv2D", {"input", "filter", "bias"}, {"output"},
           {{"strides", {layer.stride, layer.stride}},
            {"dilations", {layer.dilation, layer.dilation}},
            {"padding_values", {2 * layer.pad(), 2 * layer.pad()}},
            {"activation", "RELUX"},
            {"max_limit", kLimit}});
  return graph;
}

cv::Mat AsBlob(const TestTensor& tensor, const Shape& shape) {
  return cv::Mat(tensor.values(), true).reshape(1, std::vector<int>(shape.begin(), shape.end()));
}

cv::dnn::Net RivalNetwork(const Layer& layer, const TestTensor& filter, const TestTensor& bias) {
  const int groups = layer.depthwise ? layer.in_channels : 1;
  cv::dnn::LayerParams convolution, clamp;
  convolution.set("kernel_size", layer.kernel);
  convolution.set("stride", layer.stride);
  convolution.set("dilation", layer.dilation);
  convolution.set("pad", layer.pad());
  convolution.set("group", groups);
  convolution.set("num_output", layer.out_channels);
  convolution.blobs = {
      AsBlob(filter, {layer.out_channels, layer.in_channels / groups, layer.kernel, layer.kernel}),
      AsBlob(bias, {layer.out_channels, 1})};
  clamp.set("max_value", kLimit);
  cv::dnn::Net net;
  net.addLayerToPrev("convolution", "Convolution", convolution);
  net.addLayerToPrev("clamp", "ReLU6", clamp);
  return net;
}

// The engine's pool of that many threads, started at the first call.
std::shared_ptr<utils::ThreadPool> SharedPool(int threads) {
  static std::map<int, std::shared_ptr<utils::ThreadPool>> pools;
  std::shared_ptr<utils::ThreadPool>& pool = pools[threads];
  if (pool == nullptr) pool = StartedPool(threads);
  return pool;
}

// The times of one contender, in milliseconds.
class Times {
 public:
  template <typename Run>
  void Take(Run&& run) {
    samples_.push_back(qohdr::bench::milliseconds(run));
  }

  double median() {
    std::ranges::nth_element(samples_, samples_.begin() + samples_.size() / 2);
    return samples_[samples_.size() / 2];
  }
  // Holds the stalls that a median hides.
  double mean() const {
    return std::accumulate(samples_.begin(), samples_.end(), 0.0) / samples_.size();
  }
  double count_over(double limit) const {
    return static_cast<double>(
        std::ranges::count_if(samples_, [=](double ms) { return ms > limit; }));
  }

 private:
  std::vector<double> samples_;
};

void BesideOpenCv(benchmark::State& state, const Layer& layer) {
  const int threads = state.range(0);
  const TestTensor input = RandomFloats({1, layer.in_channels, layer.side, layer.side});
  const TestTensor filter = RandomFloats(
      {layer.depthwise ? 1 : layer.out_channels, layer.in_channels, layer.kernel, layer.kernel}, 2);
  const TestTensor bias = RandomFloats({layer.out_channels}, 3);

  CpuRig ours(SharedPool(threads)), ours_alone(SharedPool(1));
  for (CpuRig* rig : {&ours, &ours_alone}) {
    VEXA_THROW_IF_ERROR(rig->Load(OurNetwork(layer, input, filter, bias)));
    VEXA_THROW_IF_ERROR(rig->Run());
  }
  cv::setNumThreads(threads);
  cv::dnn::Net rival = RivalNetwork(layer, filter, bias);
  rival.setInput(AsBlob(input, input.shape));
  const TestTensor output = ours.Get("output");
  if (cv::norm(rival.forward(), AsBlob(output, output.shape), cv::NORM_INF) > 1e-3) {
    return state.SkipWithError("the results differ");
  }

  // The turns follow a cycle in which each contender follows each of the others once, so that none
  // meets more often than the others what one leaves behind: threads still spinning, or a core that
  // the system now owes to other work.
  Times ours_ms, rival_ms, alone_ms;
  const std::function<void()> turns[] = {
      [&] { ours_ms.Take([&] { VEXA_THROW_IF_ERROR(ours.Run()); }); },
      [&] { rival_ms.Take([&] { rival.forward(); }); },
      [&] { alone_ms.Take([&] { VEXA_THROW_IF_ERROR(ours_alone.Run()); }); }};
  const std::vector<int> cycle = threads > 1 ? std::vector{0, 1, 2, 0, 2, 1} : std::vector{0, 1};
  const size_t turns_per_iteration = threads > 1 ? 3 : 2;
  size_t next = 0;
  for (auto _ : state) {
    for (size_t turn = 0; turn < turns_per_iteration; ++turn) turns[cycle[next++ % cycle.size()]]();
  }
  state.counters = {{"ours_ms", ours_ms.median()},
                    {"rival_ms", rival_ms.median()},
                    {"ratio", ours_ms.median() / rival_ms.median()},
                    {"ratio_mean", ours_ms.mean() / rival_ms.mean()}};
  if (threads > 1) {
    state.counters["one_thread_ms"] = alone_ms.median();
    state.counters["to_one"] = ours_ms.median() / alone_ms.median();
    state.counters["to_one_mean"] = ours_ms.mean() / alone_ms.mean();
    const double slow = 2 * alone_ms.median();
    state.counters["slow"] = ours_ms.count_over(slow);
    state.counters["one_thread_slow"] = alone_ms.count_over(slow);
  }
}

constexpr int kTurns = 120;  // of each contender, per layer and thread count

[[maybe_unused]] const bool kRegistered = [] {
  benchmark::AddCustomContext(
      "statistic", std::to_string(kTurns) +
                       " turns each; *_ms are medians, ratio and to_one ratios of the medians, "
                       "ratio_mean and to_one_mean ratios of the means; slow and one_thread_slow "
                       "count the turns over twice one_thread_ms");
  for (const Layer& layer : kLayers) {
    benchmark::RegisterBenchmark(layer.name, BesideOpenCv, layer)
        ->ArgName("threads")
        ->Arg(1)
        ->Arg(4)
        ->Iterations(kTurns)
        ->Unit(benchmark::kMillisecond);
  }
  return true;
}();

}  // namespace
}  // namespace vexa::test

// Or the main function of the test fixtures would be linked.
BENCHMARK_MAIN();

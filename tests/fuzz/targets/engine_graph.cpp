// A model and its weights: loaded, and run on the CPU on tensors of the shapes that it declares.
#include "tests/fuzz/targets/engine_graph.h"

#include <algorithm>
#include <cstring>

#include "vexa/libvexa/vexa.h"

namespace fuzz {
namespace {

using namespace vexa;

// Loads a model from bytes and runs it twice on the same tensors. EngineInput::parse splits the
// bytes; `run` then makes tensors for what the first graph reads and the last one writes, and
// creates the engine. The parsed model gives only names, shapes and types, while the engine gets
// the serialized bytes themselves.
constexpr int64_t kMaxElements = 1 << 13;  // of an input or an output

// Its values are the weights over and over, so that they are as hostile as those.
VexaTensor tensor_for(const InputOutputInfo& info, std::vector<int64_t> shape,
                      const Bytes& values) {
  int64_t count = 1;
  for (int64_t& extent : shape) {
    // Keeps the product within kMaxElements: {64, 200, 2} becomes {64, 1, 2}, since 200 exceeds
    // 8192 / 64 = 128. After an extent of 0 the count is 0, and std::max prevents a division by
    // it.
    if (extent < 0 || extent > kMaxElements / std::max<int64_t>(count, 1)) extent = 1;
    count *= extent;
  }
  const std::shared_ptr<uint8_t[]> data(new uint8_t[4 * count]());
  // Without values the step would be 0, so the loop is skipped and the tensor keeps its zeros.
  for (int64_t i = 0; i < 4 * count && !values.empty(); i += std::ssize(values)) {
    std::memcpy(&data[i], values.data(), std::min(std::ssize(values), 4 * count - i));
  }
  return {shape, data, static_cast<DataFormat>(info.data_format()),
          info.data_type() == DT_INT32 ? IDT_INT32 : IDT_FLOAT};
}

VexaEngine::Names names_of(const VexaTensorMap& tensors) {
  VexaEngine::Names names;
  for (const auto& [name, tensor] : tensors) names.push_back(name);
  return names;
}

}  // namespace

std::optional<EngineInput> EngineInput::parse(std::span<const uint8_t> bytes) {
  if (bytes.size() < 2) return std::nullopt;
  // The low byte comes first: 44 and 1 mean 300. A size beyond the input is cut to what is there,
  // and the model is then empty.
  const size_t weight_bytes = std::min<size_t>(bytes[0] | bytes[1] << 8, bytes.size() - 2);
  const auto weights = bytes.subspan(2, weight_bytes), model = bytes.subspan(2 + weight_bytes);
  EngineInput input = {{weights.begin(), weights.end()}, {}};
  if (!input.model.ParseFromArray(model.data(), static_cast<int>(model.size())))
    return std::nullopt;
  return input;
}

Bytes EngineInput::serialized() const {
  const char size[] = {static_cast<char>(weights.size()), static_cast<char>(weights.size() >> 8)};
  const std::string text = std::string(size, 2) + std::string(weights.begin(), weights.end()) +
                           model.SerializeAsString();
  return {text.begin(), text.end()};
}

bool run(std::span<const uint8_t> bytes) {
  const std::optional<EngineInput> input = EngineInput::parse(bytes);
  // The code below takes the first and the last graph, so there must be one.
  if (!input || input->model.net_def().empty()) return false;
  const auto& graphs = input->model.net_def();

  VexaTensorMap inputs, outputs;
  for (const InputOutputInfo& info : graphs.begin()->input_info()) {
    inputs[info.name()] =
        tensor_for(info, {info.dims().begin(), info.dims().end()}, input->weights);
  }
  for (const InputOutputInfo& info : graphs.rbegin()->output_info()) {
    // The declared dims are not used: every output gets room for 8192 elements.
    outputs[info.name()] = tensor_for(info, {1, 1, 1, kMaxElements}, {});
  }
  VexaEngineConfig config;
  for (const NetDef& graph : graphs) config.SetRuntimeType(RT_CPU, graph.name().c_str());
  config.SetCPUThreadPolicy(1, utils::CPUAffinityPolicy::AFFINITY_NONE);

  const auto model = bytes.subspan(2 + input->weights.size());
  // Set after the tensors are made, and in force for loading and both runs. The engine is declared
  // later, so it is also destroyed under the limit.
  const AllocationLimit limit(256 << 10);
  std::shared_ptr<VexaEngine> engine;
  if (!CreateVexaEngineFromProto(model.data(), model.size(), input->weights.data(),
                                 input->weights.size(), names_of(inputs), names_of(outputs), config,
                                 &engine)
           .ok()) {
    return false;
  }
  // The second run meets what the first has left, also if that failed.
  const bool ran = engine->Run(inputs, &outputs).ok();
  // The parity of the input's length decides whether the second run has to do without the buffers
  // of the first.
  if (bytes.size() % 2 == 0 && !engine->ReleaseIntermediateBuffer().ok()) return false;
  RunMetadata metadata;
  // `ran` comes last, so that the second run takes place even if the first failed.
  return engine->Run(inputs, &outputs, &metadata).ok() && ran;
}

}  // namespace fuzz

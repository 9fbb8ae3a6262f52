#include "facecnn/net/graph.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "facecnn/layers/convolution.h"
#include "facecnn/layers/elementwise.h"
#include "facecnn/log.h"

namespace facecnn {
namespace {

bool CheckVersion(const ModelHeader& header) {
  const std::string version(header.version, strnlen(header.version, sizeof(header.version)));
  if (version == kModelVersion) return true;
  Print("CNN fixed model version error, input: %s, needed: %s\n", version.c_str(), kModelVersion);
  return false;
}

bool IsWellFormed(const LayerRecord& record, bool first) {
  const auto is_link_count = [](int count) { return count >= 1 && count <= kMaxLayerLinks; };
  return std::ranges::find(record.name, '\0') != std::end(record.name) &&
         first == (record.type == LayerType::kInput) &&
         (first ? record.bottom_count == 0 : is_link_count(record.bottom_count)) &&
         is_link_count(record.top_count);
}

bool IsOutputOf(const Layers& layers, Bottom bottom) {
  return bottom.layer >= 0 && bottom.layer < std::ssize(layers) && bottom.output >= 0 &&
         bottom.output < layers[bottom.layer]->wiring.top_count;
}

std::unique_ptr<CFixedCNNLayer> ReadLayer(ByteReader& model, const Layers& earlier,
                                          Backend backend) {
  LayerRecord record;
  if (!model.Read(record) || !IsWellFormed(record, earlier.empty())) return nullptr;
  LayerWiring wiring{record.type, record.name, {}, record.top_count, backend};
  for (int i = 0; i < record.bottom_count; ++i) {
    wiring.bottoms.push_back({record.bottom_layers[i], record.bottom_outputs[i]});
    if (!IsOutputOf(earlier, wiring.bottoms.back())) return nullptr;
  }
  return CreateLayer(std::move(wiring));
}

bool ReadChunks(ByteReader& model, const Layers& layers) {
  int32_t size = 0;
  std::optional<ByteReader> section = model.Read(size) ? model.Take(size) : std::nullopt;
  if (!section) return false;
  for (int i = 0; i < std::ssize(layers); ++i) {
    ChunkHeader header;
    if (!section->Read(header) || header.layer_index != i) return false;
    const std::optional<ByteReader> chunk = section->Take(header.length);
    if (!chunk || !layers[i]->LoadParams(*chunk)) return false;
  }
  return true;
}

int CountReaders(const Layers& layers, int index) {
  int readers = 0;
  for (const auto& layer : layers) {
    readers += std::ranges::count(layer->wiring.bottoms, index, &Bottom::layer);
  }
  return readers;
}

// Takes a layer out of the graph. Whoever named it now names its input.
void Bypass(Graph& graph, int index) {
  const Bottom input = graph.layers[index]->wiring.bottoms.front();
  const auto renumber = [&](int& layer) {
    layer = layer == index ? input.layer : layer - (layer > index);
  };
  graph.layers.erase(graph.layers.begin() + index);
  for (const auto& layer : graph.layers) {
    for (Bottom& bottom : layer->wiring.bottoms) {
      if (bottom.layer == index) bottom.output = input.output;
      renumber(bottom.layer);
    }
  }
  for (NamedOutput& output : graph.outputs) renumber(output.layer);
}

}  // namespace

std::optional<Graph> ParseModel(std::span<const uint8_t> bytes, Backend backend) {
  ByteReader model(bytes);
  Graph graph{};
  if (!model.Read(graph.header) || !CheckVersion(graph.header)) return std::nullopt;
  for (int i = 0; i < graph.header.layer_count; ++i) {
    std::unique_ptr<CFixedCNNLayer> layer = ReadLayer(model, graph.layers, backend);
    if (!layer) return std::nullopt;
    graph.outputs.push_back({layer->wiring.name, i});
    graph.layers.push_back(std::move(layer));
  }
  if (graph.layers.empty() || !ReadChunks(model, graph.layers)) return std::nullopt;
  return graph;
}

void FuseConvRelu(Graph& graph) {
  for (int i = static_cast<int>(graph.layers.size()) - 1; i > 0; --i) {
    const auto* relu = dynamic_cast<const CFixedReluLayer*>(graph.layers[i].get());
    if (!relu || !relu->is_plain() || relu->wiring.bottoms.size() != 1) continue;
    const int producer = relu->wiring.bottoms.front().layer;
    auto* conv = dynamic_cast<CFixedConvLayer*>(graph.layers[producer].get());
    if (conv && CountReaders(graph.layers, producer) == 1) {
      conv->FuseRelu();
      Bypass(graph, i);
    }
  }
}

void PlanMemory(Layers& layers) {
  int shared = 0;
  for (int i = 0; i + 1 < std::ssize(layers); ++i) {
    const std::vector<Bottom>& next_inputs = layers[i + 1]->wiring.bottoms;
    const bool feeds_only_next =
        next_inputs.size() == 1 && next_inputs.front().layer == i && CountReaders(layers, i) == 1;
    if (layers[i]->wiring.top_count == 1 && feeds_only_next) {
      layers[i]->wiring.memory_mode =
          shared++ % 2 == 0 ? MemoryMode::kSharedA : MemoryMode::kSharedB;
    }
  }
}

}  // namespace facecnn

// The networks that are compiled into the library, and how an engine is made to run them.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "models/graph/weights.h"
#include "vexa/libvexa/vexa.h"

namespace models {

// A graph with its weights. It owns neither: they must outlive it, and every engine that loads it.
class Model {
 public:
  Model(const Graph& graph, std::span<const unsigned char> blob, std::string_view checksum)
      : graph_(&graph), blob_(blob), checksum_(checksum) {}
  explicit Model(const Weights& weights) : Model(weights.graph(), weights.blob(), {}) {}
  explicit Model(Weights&&) = delete;

  const Graph& graph() const { return *graph_; }
  const Shape& input_shape() const { return graph_->shape(kInput); }
  const Shape& output_shape() const { return graph_->shape(graph_->last_layer()); }

  const unsigned char* ModelData() const { return blob_.data(); }
  size_t ModelDataSize() const { return blob_.size(); }
  std::string ModelName() const { return graph_->identity().name; }
  std::string ModelBuildTime() const { return graph_->identity().build_time; }
  // The SHA-256 digests of the graph's table and of the blob, with a comma between them. Only the
  // compiled-in models have one.
  std::string ModelChecksum() const { return std::string(checksum_); }

  // Initialises a new engine.
  vexa::VexaStatus LoadInto(vexa::VexaEngine& engine) const;

  // On an engine that has loaded this model. Both arrays are dense NHWC, and are not copied.
  vexa::VexaStatus Run(vexa::VexaEngine& engine, std::span<const float> input,
                       std::span<float> output, vexa::RunMetadata* metadata = nullptr) const;

 private:
  const Graph* graph_;
  std::span<const unsigned char> blob_;
  std::string_view checksum_;
};

// The portrait-segmentation network.
Model photo_net_b184_version1_20190506();

// The purple-fringe network.
Model depurple_gpu_downsample_4x_20210513();

}  // namespace models

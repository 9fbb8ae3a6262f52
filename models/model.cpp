/*
 * Binds each network's graph to the weights compiled into the library, loads the pair into an
 * engine and runs it on the caller's arrays. An engine needs LoadInto before Run, with the same
 * Model, as tensor names and shapes come from its graph.
 */
#include "models/model.h"

#include "models/description.h"
#include "models/portrait/graph.h"
#include "models/purple_fringe/graph.h"
#include "platform/embedded_file.h"

namespace models {

// The blob, then its checksum.
using ModelFiles = std::span<const platform::EmbeddedFile>;
ModelFiles PortraitFiles();
ModelFiles PurpleFringeFiles();

namespace {

// The files are taken by position, so their order matters. The blob must have been written for
// this very graph, whose offsets point into it.
Model CompiledIn(const Graph& graph, ModelFiles files) {
  const std::string_view blob = files[0].contents;
  return {
      graph, {reinterpret_cast<const unsigned char*>(blob.data()), blob.size()}, files[1].contents};
}

// The engine writes only to outputs, and keeps no share of a tensor after the run.
vexa::VexaTensorMap Borrow(const Graph& graph, int layer, const float* values) {
  // The empty deleter leaves the array with the caller.
  const std::shared_ptr<void> unowned(const_cast<float*>(values), [](void*) {});
  return {{graph.tensor_name(layer), vexa::VexaTensor(graph.shape(layer), unowned)}};
}

}  // namespace

vexa::VexaStatus Model::LoadInto(vexa::VexaEngine& engine) const {
  // The temporary description lives until Init returns.
  return engine.Init(CreateMultiNet(*graph_).get(), {graph_->tensor_name(kInput)},
                     {graph_->tensor_name(graph_->last_layer())}, ModelData(), std::ssize(blob_));
}

vexa::VexaStatus Model::Run(vexa::VexaEngine& engine, std::span<const float> input,
                            std::span<float> output, vexa::RunMetadata* metadata) const {
  // Borrow passes on a bare pointer with the graph's shape, so a shorter array would be read or
  // written past its end.
  if (std::ssize(input) != ElementCount(input_shape()) ||
      std::ssize(output) != ElementCount(output_shape())) {
    return {vexa::VEXA_INVALID_ARGS, "an array is not of the network's size"};
  }
  vexa::VexaTensorMap outputs = Borrow(*graph_, graph_->last_layer(), output.data());
  return engine.Run(Borrow(*graph_, kInput, input.data()), &outputs, metadata);
}

Model photo_net_b184_version1_20190506() { return CompiledIn(PortraitGraph(), PortraitFiles()); }

Model depurple_gpu_downsample_4x_20210513() {
  return CompiledIn(PurpleFringeGraph(), PurpleFringeFiles());
}

}  // namespace models

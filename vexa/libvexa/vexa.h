// The inference engine's public interface.
//
//   VexaEngine engine{VexaEngineConfig(RT_CPU)};
//   engine.Init(&model, {"image"}, {"mask"}, weights, weights_size);
//   VexaTensorMap outputs = {{"mask", VexaTensor({1, 64, 64, 2}, mask)}};
//   engine.Run({{"image", VexaTensor({1, 64, 64, 3}, image)}}, &outputs);
//
// A bad model, a bad tensor or a lack of memory is answered with a status. After a failed `Init`
// the engine is of no more use; after a failed `Run` it is as good as before.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "vexa/core/run_metadata.h"
#include "vexa/core/vexa_tensor.h"
#include "vexa/libvexa/engine_config.h"
#include "vexa/utils/status.h"

namespace vexa {

class BaseEngine;
class MultiNetDef;
class NetDef;

// Initialised once and run any number of times, by one thread at a time.
class VexaEngine {
 public:
  using Names = std::vector<std::string>;

  explicit VexaEngine(const VexaEngineConfig& config);
  ~VexaEngine();

  // The weights must outlive the engine, unless `model_data_unused` comes back true. An engine
  // shares the runtimes and the intermediate memory of its `tutor`, so the two must not run at the
  // same time. A fake warm-up builds the GPU kernels now rather than in the first run.
  VexaStatus Init(const MultiNetDef* multi_net_def, const Names& input_nodes,
                  const Names& output_nodes, const unsigned char* model_data,
                  int64_t model_data_size, bool* model_data_unused = nullptr,
                  VexaEngine* tutor = nullptr, bool fake_warmup = false);
  // With the weights in a file.
  VexaStatus Init(const MultiNetDef* multi_net_def, const Names& input_nodes,
                  const Names& output_nodes, const std::string& model_data_file,
                  VexaEngine* tutor = nullptr, bool fake_warmup = false);

  // The same for a model of one graph.
  VexaStatus Init(const NetDef* net_def, const Names& input_nodes, const Names& output_nodes,
                  const unsigned char* model_data, int64_t model_data_size,
                  bool* model_data_unused = nullptr);
  // Trusts that the blob is as long as the graph says.
  VexaStatus Init(const NetDef* net_def, const Names& input_nodes, const Names& output_nodes,
                  const unsigned char* model_data, bool* model_data_unused = nullptr);
  VexaStatus Init(const NetDef* net_def, const Names& input_nodes, const Names& output_nodes,
                  const std::string& model_data_file);

  // Writes the results into the buffers of `outputs`, and keeps no share of the caller's buffers.
  VexaStatus Run(const VexaTensorMap& inputs, VexaTensorMap* outputs,
                 RunMetadata* run_metadata = nullptr);

  // Gives up the memory between the operators until the next run.
  VexaStatus ReleaseIntermediateBuffer();

  // The `RuntimeType`s in use, ascending.
  std::vector<int> GetRuntimeTypes() const;

 private:
  std::unique_ptr<BaseEngine> engine_;
};

// Creates and initialises an engine from a serialized `MultiNetDef` or `NetDef`.
VexaStatus CreateVexaEngineFromProto(const unsigned char* model_graph_proto,
                                     size_t model_graph_proto_size, const unsigned char* model_data,
                                     size_t model_data_size, const VexaEngine::Names& input_nodes,
                                     const VexaEngine::Names& output_nodes,
                                     const VexaEngineConfig& config,
                                     std::shared_ptr<VexaEngine>* engine,
                                     bool* model_data_unused = nullptr, VexaEngine* tutor = nullptr,
                                     bool fake_warmup = false);

// The older form, with the weights in a file.
VexaStatus CreateVexaEngineFromProto(const std::vector<unsigned char>& model_pb,
                                     const std::string& model_data_file,
                                     const VexaEngine::Names& input_nodes,
                                     const VexaEngine::Names& output_nodes,
                                     const VexaEngineConfig& config,
                                     std::shared_ptr<VexaEngine>* engine,
                                     VexaEngine* tutor = nullptr);

}  // namespace vexa

#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "vexa/core/engine_settings.h"
#include "vexa/core/registry/op_delegator_registry.h"
#include "vexa/core/registry/ops_registry.h"
#include "vexa/core/run_metadata.h"
#include "vexa/core/vexa_tensor.h"
#include "vexa/port/file_system.h"

namespace vexa {

class BaseEngine;

// All that an engine is initialised with, but the weights.
struct ModelSetup {
  const MultiNetDef* multi_net_def;
  const std::vector<std::string>& input_nodes;
  const std::vector<std::string>& output_nodes;
  const BaseEngine* tutor;  // may be null
};

// What every engine owns, and the order of its steps: `BeforeInit`, an `Init`, `AfterInit`, perhaps
// `FakeWarmup`, and then the runs.
class BaseEngine {
 public:
  explicit BaseEngine(std::shared_ptr<const EngineSettings> settings);
  virtual ~BaseEngine();

  VexaStatus BeforeInit();
  VexaStatus Init(const ModelSetup& setup, const unsigned char* model_data, index_t model_data_size,
                  bool* model_data_unused);
  // Maps the file for as long as the graphs need it.
  VexaStatus Init(const ModelSetup& setup, const std::string& model_data_file);
  VexaStatus AfterInit();
  virtual VexaStatus FakeWarmup() = 0;

  VexaStatus Run(const VexaTensorMap& inputs, VexaTensorMap* outputs, RunMetadata* run_metadata);

  virtual VexaStatus ReleaseIntermediateBuffer() = 0;

  std::vector<int> GetRuntimeTypes() const;

 protected:
  using RuntimeMap = std::map<RuntimeType, std::shared_ptr<Runtime>>;

  virtual VexaStatus InitFlows(const ModelSetup& setup, const unsigned char* model_data,
                               index_t model_data_size, bool* model_data_unused) = 0;
  virtual VexaStatus BeforeRun();
  virtual VexaStatus RunFlows(const VexaTensorMap& inputs, VexaTensorMap* outputs,
                              RunMetadata* run_metadata) = 0;
  virtual VexaStatus AfterRun();

  void RequireInitialized() const;
  static const RuntimeMap& RuntimesOf(const BaseEngine& tutor);
  // What the runtimes know this engine by.
  EngineId id() const { return this; }
  // Lets the next flow, or engine, plan with the same intermediate memory.
  void ShareIntermediateMemory();

  std::shared_ptr<const EngineSettings> settings_;
  RuntimeContext runtime_context_;
  OpRegistry op_registry_;
  OpDelegatorRegistry op_delegator_registry_;
  RuntimeMap runtimes_;

 private:
  enum class State { kNew, kInitializing, kReady };

  State state_ = State::kNew;
  std::unique_ptr<ReadOnlyMemoryRegion> model_data_;
};

}  // namespace vexa

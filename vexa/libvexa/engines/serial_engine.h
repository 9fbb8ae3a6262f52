#pragma once

#include <memory>
#include <vector>

#include "vexa/core/flow/base_flow.h"
#include "vexa/libvexa/engines/base_engine.h"
#include "vexa/libvexa/engines/flow_wiring.h"

namespace vexa {

class RuntimeRegistry;

// Runs a model's graphs one after the other, each as a flow on the runtime that is chosen for it.
class SerialEngine : public BaseEngine {
 public:
  explicit SerialEngine(std::shared_ptr<const EngineSettings> settings);

  VexaStatus FakeWarmup() override;
  VexaStatus ReleaseIntermediateBuffer() override;

 protected:
  VexaStatus InitFlows(const ModelSetup& setup, const unsigned char* model_data,
                       index_t model_data_size, bool* model_data_unused) override;
  VexaStatus BeforeRun() override;
  VexaStatus RunFlows(const VexaTensorMap& inputs, VexaTensorMap* outputs,
                      RunMetadata* run_metadata) override;
  VexaStatus AfterRun() override;

 private:
  // The engine's own runtime of that type, the tutor's, or a new one for `mem_type`.
  Runtime* ObtainRuntime(const RuntimeRegistry& registry, const BaseEngine* tutor, RuntimeType type,
                         MemoryType mem_type);
  Runtime* RuntimeForNet(const RuntimeRegistry& registry, const BaseEngine* tutor,
                         const NetDef& net_def);
  VexaStatus CreateAndInitFlow(const NetDef& net_def, Runtime* runtime,
                               const unsigned char* model_data, index_t model_data_size,
                               bool* data_unused);
  VexaStatus AllocateIntermediateBuffer();

  Runtime* cpu_runtime_ = nullptr;
  std::vector<std::unique_ptr<BaseFlow>> flows_;
  std::vector<FlowWiring> wirings_;  // one per flow
  std::set<std::string> input_names_;
  std::set<std::string> output_names_;
  bool intermediate_released_ = false;
};

}  // namespace vexa

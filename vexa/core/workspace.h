#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "vexa/core/runtime/runtime.h"
#include "vexa/core/tensor.h"

namespace vexa {

class OpDelegatorRegistry;

// Owns every tensor of one flow, weights and activations alike, under its name.
class Workspace {
 public:
  explicit Workspace(const OpDelegatorRegistry* delegator_registry, EngineId engine = nullptr)
      : delegator_registry_(delegator_registry), engine_(engine) {}
  ~Workspace();

  const OpDelegatorRegistry* GetDelegatorRegistry() const { return delegator_registry_; }
  EngineId engine() const { return engine_; }

  bool HasTensor(const std::string& name) const { return tensor_map_.contains(name); }
  // Null if there is none.
  Tensor* GetTensor(const std::string& name) const;
  bool HasWeight(const std::string& name) const;
  std::vector<std::string> Tensors() const;

  // Makes a tensor without memory, unless the name has one. MEMORY_NONE stands for the type that
  // the runtime's operators use.
  Tensor* CreateTensor(const std::string& name, Runtime* runtime, DataType dtype,
                       bool is_weight = false, MemoryType mem_type = MEMORY_NONE,
                       BufferContentType content_type = IN_OUT_CHANNEL);
  // The name must be new.
  Tensor* AddTensor(const std::string& name, std::unique_ptr<Tensor> tensor);
  void RemoveTensor(const std::string& name) { tensor_map_.erase(name); }
  void RemoveUnusedBuffer();

  // Makes the graph's weights: slices of the blob if the runtime can use it as it is, else copies.
  VexaStatus LoadModelTensor(const NetDef& net_def, Runtime* runtime,
                             const unsigned char* model_data, index_t model_data_size);
  // Whether the weights are copies, so that the blob is no longer needed.
  bool diffused_buffer() const { return diffused_buffer_; }

  // For a GPU graph whose operators exist: drops the weights that these have replaced, and gives
  // the rest memory of their own, in float where a CPU operator reads a half weight.
  VexaStatus RemoveAndReloadBuffer(const NetDef& net_def, const unsigned char* model_data,
                                   Runtime* runtime);

  // Hands the operators' quantization parameters to their output tensors.
  VexaStatus AddQuantizeInfoForOutputTensor(const NetDef& net_def, Runtime* runtime);

 private:
  std::map<std::string, std::unique_ptr<Tensor>> tensor_map_;
  bool diffused_buffer_ = false;
  const OpDelegatorRegistry* delegator_registry_;
  EngineId engine_;
};

}  // namespace vexa

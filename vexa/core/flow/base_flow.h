#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>

#include "vexa/core/net/serial_net.h"
#include "vexa/core/vexa_tensor.h"
#include "vexa/core/workspace.h"

namespace vexa {

// What a flow borrows from its engine.
struct FlowContext {
  const OpRegistry* op_registry;
  const OpDelegatorRegistry* op_delegator_registry;
  Runtime* cpu_runtime;
  Runtime* main_runtime;  // the one chosen for this graph
  utils::ThreadPool* thread_pool;
  EngineId engine;
};

// Runs one graph: owns its workspace and its net, and copies the caller's tensors in and out,
// permuting their axes where the layouts differ. This class converts 32-bit integers.
class BaseFlow {
 public:
  explicit BaseFlow(const FlowContext& context);
  virtual ~BaseFlow() = default;

  // Creates the input tensors; a derived flow goes on to build the net. `model_data_unused`, if
  // given, learns whether the weights may be freed afterwards.
  virtual VexaStatus Init(const NetDef& net_def, const unsigned char* model_data,
                          index_t model_data_size, bool* model_data_unused);

  // The names are the graph's own. An input that an earlier run was given may be left out.
  VexaStatus Run(const VexaTensorMap& inputs, VexaTensorMap* outputs, RunMetadata* run_metadata);

  // Does the work of a first run that can be done without data.
  virtual VexaStatus FakeWarmup() { return VEXA_SUCCESS; }

  // Takes new memory for the inputs and the net after the engine has released the old.
  VexaStatus AllocateIntermediateBuffer();

  const std::string& GetName() const { return name_; }

 protected:
  using NamedTensor = VexaTensorMap::value_type;

  virtual VexaStatus RunNet(RunMetadata* run_metadata) = 0;

  // The layout that the input is to have, and the permutation that gives it; empty for a plain
  // copy. `input_tensor` has the format that the graph declares.
  virtual VexaStatus GetInputTransposeDims(const NamedTensor& input, const Tensor* input_tensor,
                                           Permutation* dst_dims, DataFormat* data_format);
  // The destination has its shape already.
  virtual VexaStatus TransposeInputByDims(const VexaTensor& vexa_tensor, Tensor* input_tensor,
                                          const Permutation& dst_dims);
  virtual VexaStatus TransposeOutputByDims(const Tensor& output_tensor, VexaTensor* vexa_tensor,
                                           const Permutation& dst_dims);

  // For host tensors whose elements are T, a float or an int32_t.
  template <typename T>
  VexaStatus CopyIn(const VexaTensor& from, const Permutation& dst_dims, Tensor* to);
  template <typename T>
  VexaStatus CopyOut(const Tensor& from, const Permutation& dst_dims, VexaTensor* to);

  // Gives the input tensors the shapes and formats that the graph declares.
  void DeclareInputs(const NetDef& net_def);

  std::string name_;
  std::unique_ptr<Workspace> ws_;
  std::unique_ptr<SerialNet> net_;
  bool is_quantized_model_ = false;
  DataType net_data_type_ = DT_INVALID;
  const OpRegistry* op_registry_;
  Runtime* cpu_runtime_;
  Runtime* main_runtime_;
  utils::ThreadPool* thread_pool_;

 private:
  DataType InputTensorType(DataType declared) const;
  VexaStatus AllocateBufferForInputTensors();
  VexaStatus TransposeInput(const NamedTensor& input, Tensor* input_tensor);
  VexaStatus TransposeOutput(const Tensor& output_tensor, NamedTensor* output);

  std::map<std::string, InputOutputInfo> input_info_map_;
  std::set<std::string> unfilled_inputs_;  // whose memory no run has written yet
};

}  // namespace vexa

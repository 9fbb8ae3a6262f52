#pragma once

#include <map>
#include <string>
#include <unordered_map>

#include "vexa/core/workspace.h"

namespace vexa {

// Through this the graph adapter asks an operator type's conditions about one operator. A memory
// type setter writes only what differs from the defaults.
class OpConditionContext {
 public:
  using TensorShapeMap = std::unordered_map<std::string, Shape>;

  OpConditionContext(const Workspace* workspace, const TensorShapeMap* tensor_shapes,
                     const OperatorDef* operator_def, Runtime* runtime)
      : operator_def_(operator_def),
        workspace_(workspace),
        runtime_(runtime),
        tensor_shapes_(tensor_shapes) {}

  const OperatorDef* operator_def() const { return operator_def_; }
  // Holds the weights, and no activations yet.
  const Workspace* workspace() const { return workspace_; }
  // The shapes known so far, with activations as NHWC; an unknown one is empty.
  const TensorShapeMap* tensor_shape_info() const { return tensor_shapes_; }
  // The target while the operator is being placed, and its own runtime afterwards.
  Runtime* runtime() const { return runtime_; }
  void set_runtime(Runtime* runtime) { runtime_ = runtime; }

  MemoryType output_mem_type() const { return output_mem_type_; }
  // Every input wants this type too, until `SetInputInfo` says otherwise.
  void set_output_mem_type(MemoryType type);

  void SetInputInfo(size_t idx, MemoryType mem_type, DataType dt);
  MemoryType GetInputMemType(size_t idx) const;
  // By default the operator's "T".
  DataType GetInputDataType(size_t idx) const;

  void SetInputOpenCLBufferType(size_t idx, BufferContentType type);
  // By default IN_OUT_CHANNEL.
  BufferContentType GetInputOpenCLBufferType(size_t idx) const;

 private:
  void RequireInput(size_t idx) const;

  const OperatorDef* operator_def_;
  const Workspace* workspace_;
  Runtime* runtime_;
  const TensorShapeMap* tensor_shapes_;
  MemoryType output_mem_type_ = CPU_BUFFER;
  // By input index.
  std::map<size_t, MemoryType> input_mem_types_;
  std::map<size_t, DataType> input_data_types_;
  std::map<size_t, BufferContentType> input_buffer_types_;
};

}  // namespace vexa

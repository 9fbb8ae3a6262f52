#pragma once

#include <map>
#include <set>
#include <string>
#include <tuple>

#include "vexa/core/ops/op_condition_context.h"

namespace vexa {

// What is known about a tensor that exists only at run time.
struct InternalOutputInfo {
  MemoryType mem_type;
  DataType dtype;
  DataFormat data_format;
  Shape shape;      // empty if unknown
  int op_idx = -1;  // its producer in the adapted graph; -1 for a model input
};

// The adapted graph while it grows, with the conversion operators that can be put into it. Each
// conversion is made once, however many operators ask for it, and its result gets a name that
// nothing else has.
class AdaptedNet {
 public:
  // Starts `target` with all of `source` but its operators.
  AdaptedNet(const NetDef& source, NetDef* target);

  const OpConditionContext::TensorShapeMap* tensor_shapes() const { return &tensor_shape_map_; }
  // Null for a weight or an unknown name.
  const InternalOutputInfo* Find(const std::string& name) const;
  RuntimeType ProducerRuntime(const InternalOutputInfo& info, RuntimeType of_model_inputs) const;

  void AddInput(const std::string& name, const InternalOutputInfo& info);
  // The outputs are described by the operator's arguments.
  void AddOperator(const OperatorDef& op_def);

  // These return the name of the converted tensor.
  std::string Transposed(const std::string& name, const Permutation& dims, DataFormat format);
  // `tag` goes into the name; `reader` is for the log.
  std::string Transformed(const std::string& name, MemoryType mem_type, DataType dtype,
                          BufferContentType content_type, const std::string& reader,
                          const char* tag = "mem_type");

  // Converts a model output at the end of the graph. The result takes over its name.
  void TransformOutput(const std::string& name, MemoryType mem_type, DataType dtype);

 private:
  std::string UniqueName(const std::string& wanted);

  NetDef* target_;
  OpConditionContext::TensorShapeMap tensor_shape_map_;
  std::map<std::string, InternalOutputInfo> output_map_;
  std::set<std::string> taken_names_;
  std::map<std::tuple<std::string, Permutation, DataFormat>, std::string> transposed_;
  std::map<std::tuple<std::string, MemoryType, DataType, BufferContentType>, std::string>
      transformed_;
};

}  // namespace vexa

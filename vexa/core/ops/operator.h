#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "vexa/core/ops/op_context.h"

namespace vexa {

// The base of every operator. The constructor reads the arguments, `Init` finds the tensors once,
// and `Run` sizes the outputs and computes them. Any of them may refuse (see utils/check.h).
class Operation {
 public:
  explicit Operation(OpConstructContext* context) : operator_def_(context->operator_def()) {}
  virtual ~Operation() = default;

  // Finds the inputs in the workspace and creates the outputs there, without memory.
  virtual VexaStatus Init(OpInitContext* context);

  // Takes back the previous operator's scratch memory, then runs. For a CPU operator, device
  // tensors are mapped meanwhile.
  virtual VexaStatus Forward(OpContext* context);

  virtual VexaStatus Run(OpContext* context) = 0;

  // The input whose buffer `Run` lets the output share, or -1.
  virtual int InPlaceInputIndex(size_t output_index) const;

  // The layout in which the operator wants an input in GPU memory.
  virtual BufferContentType InputContentType(size_t input_index) const;

  size_t InputSize() const { return inputs_.size(); }
  size_t OutputSize() const { return outputs_.size(); }
  const std::vector<const Tensor*>& Inputs() const { return inputs_; }
  const std::vector<Tensor*>& Outputs() const { return outputs_; }
  const Tensor* Input(size_t idx) const;
  Tensor* Output(size_t idx) const;
  // Null if the operator has fewer inputs.
  const Tensor* OptionalInput(size_t idx) const {
    return idx < InputSize() ? inputs_[idx] : nullptr;
  }

  // These search the definition: call them in the constructor.
  bool ExistArg(std::string_view name) const {
    return ProtoArgHelper::ExistArg(*operator_def_, name);
  }
  template <typename T>
  T GetOptionalArg(std::string_view name, const T& default_value) const {
    return ProtoArgHelper::GetOptionalArg(*operator_def_, name, default_value);
  }
  template <typename T>
  std::vector<T> GetRepeatedArgs(std::string_view name,
                                 const std::vector<T>& default_value = {}) const {
    return ProtoArgHelper::GetRepeatedArgs(*operator_def_, name, default_value);
  }

  const OperatorDef& debug_def() const { return *operator_def_; }

 protected:
  std::shared_ptr<OperatorDef> operator_def_;
  std::vector<const Tensor*> inputs_;
  std::vector<Tensor*> outputs_;

 private:
  Tensor* CreateOutput(OpInitContext* context, int index) const;
};

}  // namespace vexa

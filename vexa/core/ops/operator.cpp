/*
 * Ties an operator to its tensors once and then runs it on the pointers it kept. `Init` turns the
 * names in the definition into workspace tensors, so it must come before `Forward`, and whatever
 * produces an input must have put it in the workspace by then. `Forward` wraps the subclass's
 * `Run`: it ends the previous operator's scratch memory and, for a CPU operator, holds the
 * mappings of device tensors.
 */
#include "vexa/core/ops/operator.h"

#include <algorithm>

namespace vexa {

VexaStatus Operation::Init(OpInitContext* context) {
  Workspace* ws = context->workspace();
  for (const std::string& name : operator_def_->input()) {
    Tensor* tensor = ws->GetTensor(name);
    VEXA_REQUIRE(tensor != nullptr, "op ", operator_def_->name(),
                 ": Encountered a non-existing input tensor: ", name);
    // `inputs_.size()` is this input's index as long as the push comes afterwards: the first input
    // asks for layout 0.
    tensor->SetContentType(InputContentType(inputs_.size()));
    inputs_.push_back(tensor);
  }
  for (int i = 0; i < operator_def_->output_size(); ++i) {
    const std::string& name = operator_def_->output(i);
    // An operator resizes and writes its outputs while it reads its inputs.
    VEXA_REQUIRE(std::ranges::find(operator_def_->input(), name) == operator_def_->input().end() &&
                     std::ranges::count(operator_def_->output(), name) == 1,
                 "op ", operator_def_->name(), ": it names ", name,
                 " as an output and again as an input or an output");
    // A tensor that exists under this name is reused with the type and memory it has; the
    // definition's output type counts for new tensors.
    Tensor* tensor = ws->HasTensor(name) ? ws->GetTensor(name) : CreateOutput(context, i);
    if (i < operator_def_->output_shape_size()) {
      tensor->SetShapeConfigured(ToShape(operator_def_->output_shape(i).dims()));
    }
    outputs_.push_back(tensor);
  }
  return VEXA_SUCCESS;
}

Tensor* Operation::CreateOutput(OpInitContext* context, int index) const {
  const OperatorDef& def = *operator_def_;
  VEXA_REQUIRE(def.output_type_size() == 0 || def.output_size() == def.output_type_size(),
               "operator output size != operator output type size", def.output_size(),
               def.output_type_size());
  const DataType dtype = def.output_type().empty() ? OpDataType(def) : def.output_type(index);
  // Without the argument a new output goes where the runtime usually keeps its tensors, whereas
  // `OpMemoryType` falls back to `CPU_BUFFER`.
  const MemoryType mem_type =
      GetOptionalArg(OutputMemoryTypeTagName(), context->runtime()->GetUsedMemoryType());
  return context->workspace()->CreateTensor(
      def.output(index), context->GetRuntimeByMemType(mem_type), dtype, false, mem_type);
}

VexaStatus Operation::Forward(OpContext* context) {
  context->runtime()->ReleaseAllBuffer(RENT_SCRATCH, false);
  if (operator_def_->device_type() != RT_CPU) return Run(context);

  // The guards live until this function returns, so the mappings cover the whole of `Run`.
  std::vector<Tensor::MappingGuard> mappings;
  const auto map = [&](const Tensor* tensor) {
    if (tensor->memory_type() != CPU_BUFFER) mappings.emplace_back(tensor);
  };
  std::ranges::for_each(inputs_, map);
  for (size_t i = 0; i < outputs_.size(); ++i) {
    // An output in place is about to share a buffer that is mapped already.
    if (InPlaceInputIndex(i) < 0) map(outputs_[i]);
  }
  return Run(context);
}

int Operation::InPlaceInputIndex(size_t) const { return -1; }

BufferContentType Operation::InputContentType(size_t) const { return IN_OUT_CHANNEL; }

const Tensor* Operation::Input(size_t idx) const {
  VEXA_REQUIRE(idx < inputs_.size(), operator_def_->name());
  return inputs_[idx];
}

Tensor* Operation::Output(size_t idx) const {
  VEXA_REQUIRE(idx < outputs_.size(), operator_def_->name());
  return outputs_[idx];
}

}  // namespace vexa

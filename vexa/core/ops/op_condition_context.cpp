/*
 * Records what an operator's conditions ask of its inputs: memory type, data type and OpenCL
 * buffer content. The maps hold only inputs that were set explicitly, and the getters fall back to
 * a default for the others.
 */
#include "vexa/core/ops/op_condition_context.h"

#include "vexa/core/proto/arg_helper.h"

namespace vexa {
namespace {

template <typename T>
T ValueOr(const std::map<size_t, T>& values, size_t idx, T default_value) {
  const auto found = values.find(idx);
  return found != values.end() ? found->second : default_value;
}

}  // namespace

// The setters check the index with this, but the getters do not: for an index past the inputs they
// return the default.
void OpConditionContext::RequireInput(size_t idx) const {
  const size_t input_count = operator_def_->input_size();
  VEXA_REQUIRE(idx < input_count, idx, " < ", input_count);
}

void OpConditionContext::set_output_mem_type(MemoryType type) {
  output_mem_type_ = type;
  // Drops the memory types of single inputs, so this has to be called before `SetInputInfo`. Data
  // types that were set there stay.
  input_mem_types_.clear();
}

void OpConditionContext::SetInputInfo(size_t idx, MemoryType mem_type, DataType dt) {
  RequireInput(idx);
  input_mem_types_[idx] = mem_type;
  input_data_types_[idx] = dt;
}

MemoryType OpConditionContext::GetInputMemType(size_t idx) const {
  return ValueOr(input_mem_types_, idx, output_mem_type_);
}

DataType OpConditionContext::GetInputDataType(size_t idx) const {
  return ValueOr(input_data_types_, idx, OpDataType(*operator_def_));
}

void OpConditionContext::SetInputOpenCLBufferType(size_t idx, BufferContentType type) {
  RequireInput(idx);
  input_buffer_types_[idx] = type;
}

BufferContentType OpConditionContext::GetInputOpenCLBufferType(size_t idx) const {
  return ValueOr(input_buffer_types_, idx, IN_OUT_CHANNEL);
}

}  // namespace vexa

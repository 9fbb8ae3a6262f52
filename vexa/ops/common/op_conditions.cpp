/*
 * Builds the placement, layout and memory type rules that operator types attach to the registry,
 * each wrapped in an OpConditionBuilder. Placement rules nest: a shape predicate goes into
 * IfDeclared, which decides whether it may be asked at all, and RegisterPlacer turns its answer
 * into a set of devices. Filter rules split in two, a selector that lists input layouts and a
 * setter that marks input 1 and the output's memory. All of them read the operator's definition
 * through the context they are called with and keep no state between calls.
 */
#include "vexa/ops/common/op_conditions.h"

namespace vexa::ops {

// An operator with no outputs counts as undeclared, so true also means that output_shape(0)
// exists.
bool DeclaresOutputShapes(const OperatorDef& def) {
  return def.output_size() > 0 && def.output_shape_size() == def.output_size();
}

void RegisterPlacer(OpRegistry* registry, const std::string& op_type, FitsGpu fits) {
  const auto placer = [fits =
                           std::move(fits)](OpConditionContext* context) -> std::set<RuntimeType> {
    // The test for an empty function comes first because calling an empty std::function throws;
    // without a rule both devices are offered.
    if (fits && !fits(*context)) return {RT_CPU};
    return {RT_CPU, RT_OPENCL};
  };
  registry->Register(OpConditionBuilder(op_type).SetDevicePlacerFunc(placer));
}

FitsGpu IfDeclared(FitsGpu fits) {
  return [fits = std::move(fits)](const OpConditionContext& context) {
    // The order matters: `fits` is asked only once the shapes are known to be there. It must not
    // be empty here, since the function returned never is, and RegisterPlacer's own test would not
    // notice.
    return !DeclaresOutputShapes(*context.operator_def()) || fits(context);
  };
}

void RegisterGpuPlacer(OpRegistry* registry, const std::string& op_type, FitsGpu fits_gpu) {
  RegisterPlacer(registry, op_type, IfDeclared(std::move(fits_gpu)));
}

bool HasImageOutput(const OpConditionContext& context) {
  const OperatorDef& def = *context.operator_def();
  return ProtoArgHelper::GetOptionalArg(def, "has_data_format", 0) != 0 &&
         def.output_shape(0).dims_size() == 4;
}

bool HasMatrixOrImageOutput(const OpConditionContext& context) {
  const int rank = context.operator_def()->output_shape(0).dims_size();
  return rank == 2 || rank == 4;
}

bool HasImageInput(const OpConditionContext& context) {
  const OperatorDef& def = *context.operator_def();
  if (def.input().empty()) return false;
  const auto known = context.tensor_shape_info()->find(def.input(0));
  // An input that is missing from the map gives false, just like one of another rank, so a caller
  // cannot tell the two apart.
  return known != context.tensor_shape_info()->end() && known->second.size() == 4;
}

void RegisterFilterDataFormat(OpRegistry* registry, const std::string& op_type) {
  const auto selector = [](OpConditionContext* context) {
    const OperatorDef& def = *context->operator_def();
    std::vector formats = {OpDataFormat(def), DataFormat::OIHW};
    // At least three entries, which leaves room for a bias that is absent: 2 inputs give the
    // data's layout, OIHW and one NONE, and 5 inputs give three NONE after the first two.
    formats.resize(std::max(3, def.input_size()), DataFormat::NONE);
    return formats;
  };
  registry->Register(OpConditionBuilder(op_type).SetInputsDataFormatSelector(selector));
}

void SetFilterMemoryType(OpConditionContext* context, BufferContentType content_type) {
  // Off the GPU the filter is neither looked up nor required.
  if (context->runtime()->GetRuntimeType() != RT_OPENCL) {
    context->set_output_mem_type(CPU_BUFFER);
    return;
  }
  const OperatorDef& def = *context->operator_def();
  VEXA_REQUIRE(def.input_size() >= 2, def.name(), " has no filter");
  if (!context->workspace()->HasWeight(def.input(1))) {
    context->SetInputOpenCLBufferType(1, content_type);
  }
  context->set_output_mem_type(context->runtime()->GetUsedMemoryType());
}

void RegisterFilterConditions(OpRegistry* registry, const std::string& op_type,
                              BufferContentType content_type) {
  registry->Register(OpConditionBuilder(op_type).SetInputMemoryTypeSetter(
      [content_type](OpConditionContext* context) { SetFilterMemoryType(context, content_type); }));
  RegisterFilterDataFormat(registry, op_type);
}

void SetOpenclInputToCpuBuffer(OpConditionContext* context, size_t input_idx, DataType dt) {
  context->set_output_mem_type(context->runtime()->GetUsedMemoryType());
  // The output's memory type is set even when the index lies past the inputs; only the mark on the
  // input is left out.
  if (input_idx < static_cast<size_t>(context->operator_def()->input_size())) {
    context->SetInputInfo(input_idx, CPU_BUFFER, dt);
  }
}

}  // namespace vexa::ops

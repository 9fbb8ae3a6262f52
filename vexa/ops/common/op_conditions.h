// Conditions that several operator types register.
#pragma once

#include <functional>
#include <string>

#include "vexa/core/registry/ops_registry.h"

namespace vexa::ops {

bool DeclaresOutputShapes(const OperatorDef& def);

// Whether the GPU's kernel can take this operator. Where that depends on a shape that is not known
// yet, the answer is yes.
using FitsGpu = std::function<bool(const OpConditionContext&)>;

// Keeps the operator on the CPU unless `fits`, which may be empty, says yes.
void RegisterPlacer(OpRegistry* registry, const std::string& op_type, FitsGpu fits);

// A rule that only applies to an operator which declares its output shapes, and may rely on them.
FitsGpu IfDeclared(FitsGpu fits);

// RegisterPlacer with IfDeclared(fits_gpu): an operator whose definition does not declare its
// output shapes may run anywhere, so `fits_gpu` can rely on output shape 0.
void RegisterGpuPlacer(OpRegistry* registry, const std::string& op_type, FitsGpu fits_gpu);

// The next two read output shape 0, so they belong in a rule under IfDeclared.

// Whether the first output is declared as 4-D and the operator has "has_data_format".
bool HasImageOutput(const OpConditionContext& context);

// Whether the first output is declared as 2-D or 4-D: the ranks that a GPU image can hold.
bool HasMatrixOrImageOutput(const OpConditionContext& context);

// Whether the first input is known to be 4-D.
bool HasImageInput(const OpConditionContext& context);

// The layouts of a convolution's inputs: the model's for the data, OIHW, and none for the rest.
void RegisterFilterDataFormat(OpRegistry* registry, const std::string& op_type);

// A convolution's memory type setter. On the GPU a filter that another operator computes must be
// converted to `content_type` in every run; a constant one is converted by the convolution itself.
void SetFilterMemoryType(OpConditionContext* context, BufferContentType content_type);

// Both of the above.
void RegisterFilterConditions(OpRegistry* registry, const std::string& op_type,
                              BufferContentType content_type);

// The memory type setter of an operator that reads one input, if present, on the host.
void SetOpenclInputToCpuBuffer(OpConditionContext* context, size_t input_idx, DataType dt);

}  // namespace vexa::ops

// What the GPU classes of the operators share: their placement and their constant inputs.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "vexa/core/registry/ops_registry.h"
#include "vexa/ops/common/conv_pool_2d_util.h"
#include "vexa/ops/common/op_conditions.h"

namespace vexa::ops::opencl {

// Whether the graph that is being placed keeps its tensors in buffers rather than in images.
bool UsesBuffers(const OpConditionContext& context);

// For an operator that has no buffer kernel, and so stays on the CPU in a graph that uses buffers.
template <typename Op>
void RegisterImageOp(OpRegistry* registry, const std::string& op_type, FitsGpu fits = {}) {
  registry->Register<Op>(op_type, RT_OPENCL);
  RegisterPlacer(registry, op_type, [fits = std::move(fits)](const OpConditionContext& context) {
    return !UsesBuffers(context) && (!fits || fits(context));
  });
}

// NHWC for an activation. Nothing if there is no such input, or if its shape is not declared.
std::optional<Shape> KnownInputShape(const OpConditionContext& context, int input_idx);

// False only if the input is known to have another rank.
bool InputMayHaveRank(const OpConditionContext& context, int input_idx, size_t rank);

// NHWC for an activation, like the shapes of the inputs. For a rule under IfDeclared, or one that
// has seen DeclaresOutputShapes.
Shape DeclaredOutputShape(const OpConditionContext& context, int output_idx = 0);

// Empty unless the input is a constant. A computed filter, for one, is not in OIHW order yet.
Shape ConstantInputShape(const OpConditionContext& context, int input_idx);

// Whether the input can become an ARGUMENT image. The graph converts no computed vector.
inline bool IsConstantVector(const OpConditionContext& context, int input_idx) {
  return ConstantInputShape(context, input_idx).size() == 1;
}

// The largest image of an OpenCL runtime's device, in pixels.
HeightWidth MaxImageSize(Runtime* runtime);

// Whether a kernel can end with the operator's "activation".
bool HasFusableActivation(const OpConditionContext& context);

// In a fake warm-up only constants have values. An operator that reads its output's size from such
// an input, which may be null, has nothing to prepare then.
inline bool LacksValues(const OpContext& context, const Tensor* input) {
  return context.fake_warmup() && input != nullptr && !input->is_weight();
}

// The rest is for an operator's constructor.

// GPU_IMAGE or GPU_BUFFER.
MemoryType GpuMemoryType(const OpConstructContext& context);

// Refuses an operator that is built for buffers.
void RequireImageMemory(const OpConstructContext& context);

// The input, if the operator has it and it is a constant; else null.
const Tensor* ConstantInput(const OpConstructContext& context, int input_idx);

// Converts such a constant to the operator's memory type. The graph converts any other input.
void TransformIfWeight(OpConstructContext* context, int input_idx, BufferContentType content_type,
                       int wino_blk_size = 0);

}  // namespace vexa::ops::opencl

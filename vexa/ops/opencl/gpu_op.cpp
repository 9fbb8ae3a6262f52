/*
 * Answers what the placement rules ask about an operator, and later converts the constants of
 * those that are built for the GPU. The rules see the operator's definition, the declared shapes
 * and the workspace; the constructors see their own context. Both sides look for constants through
 * FindConstant, so they agree on which inputs are constant. No state is kept between the calls.
 */
#include "vexa/ops/opencl/gpu_op.h"

#include "vexa/ops/common/activation_type.h"
#include "vexa/ops/common/op_conditions.h"
#include "vexa/runtimes/opencl/core/opencl_executor.h"
#include "vexa/runtimes/opencl/opencl_runtime.h"
#include "vexa/runtimes/opencl/transform/buffer_transformer.h"

namespace vexa::ops::opencl {
namespace {

// The index is compared with the input count before the name is read, so callers may ask for an
// optional input that the operator lacks.
const Tensor* FindConstant(const OperatorDef& def, const Workspace& workspace, int input_idx) {
  if (input_idx >= def.input_size() || !workspace.HasWeight(def.input(input_idx))) return nullptr;
  return workspace.GetTensor(def.input(input_idx));
}

}  // namespace

bool UsesBuffers(const OpConditionContext& context) {
  return context.runtime()->GetUsedMemoryType() == GPU_BUFFER;
}

std::optional<Shape> KnownInputShape(const OpConditionContext& context, int input_idx) {
  const OperatorDef& def = *context.operator_def();
  if (input_idx >= def.input_size()) return std::nullopt;
  const auto known = context.tensor_shape_info()->find(def.input(input_idx));
  // An empty entry counts as unknown, so a caller that gets a shape can rely on at least one axis.
  if (known == context.tensor_shape_info()->end() || known->second.empty()) return std::nullopt;
  return known->second;
}

// An unknown shape gives true, which leaves the check of the rank to the operator's run.
bool InputMayHaveRank(const OpConditionContext& context, int input_idx, size_t rank) {
  const std::optional<Shape> shape = KnownInputShape(context, input_idx);
  return !shape || shape->size() == rank;
}

Shape DeclaredOutputShape(const OpConditionContext& context, int output_idx) {
  const OperatorDef& def = *context.operator_def();
  const Shape shape = ToShape(def.output_shape(output_idx).dims());
  const bool is_nchw = OpDataFormat(def) == DataFormat::NCHW && shape.size() == 4;
  // Only four axes are reordered: a declared NCHW shape of [1, 32, 56, 80] becomes [1, 56, 80,
  // 32], while a matrix stays as it is.
  return is_nchw ? TransposeShape(shape, kNchwToNhwc) : shape;
}

// A constant without axes gives an empty shape too, and so looks like a computed input to the
// rules.
Shape ConstantInputShape(const OpConditionContext& context, int input_idx) {
  const Tensor* constant = FindConstant(*context.operator_def(), *context.workspace(), input_idx);
  return constant != nullptr ? constant->shape() : Shape();
}

// Nothing fits on a device that does not tell.
HeightWidth MaxImageSize(Runtime* runtime) {
  const auto size = OpenclRuntime::Get(runtime)->GetOpenclExecutor()->GetMaxImage2DSize();
  if (size.empty()) return {.height = 0, .width = 0};
  // The device reports the width first, while HeightWidth starts with the height.
  return {.height = static_cast<index_t>(size[1]), .width = static_cast<index_t>(size[0])};
}

// An operator without the argument counts as "NOOP" and passes.
bool HasFusableActivation(const OpConditionContext& context) {
  const ActivationType type = StringToActivationType(
      ProtoArgHelper::GetOptionalArg<std::string>(*context.operator_def(), "activation", "NOOP"));
  return type != PRELU && type != HARDSIGMOID;
}

// Any type but GPU_IMAGE becomes GPU_BUFFER, so RequireImageMemory refuses all of them.
MemoryType GpuMemoryType(const OpConstructContext& context) {
  return context.GetOpMemoryType() == GPU_IMAGE ? GPU_IMAGE : GPU_BUFFER;
}

void RequireImageMemory(const OpConstructContext& context) {
  VEXA_REQUIRE(GpuMemoryType(context) == GPU_IMAGE, context.operator_def()->type(),
               " has a GPU kernel for images only, not for buffers");
}

const Tensor* ConstantInput(const OpConstructContext& context, int input_idx) {
  return FindConstant(*context.operator_def(), *context.workspace(), input_idx);
}

void TransformIfWeight(OpConstructContext* context, int input_idx, BufferContentType content_type,
                       int wino_blk_size) {
  // An absent or computed input is no error, which lets constructors call this for an optional
  // bias without a test.
  if (ConstantInput(*context, input_idx) == nullptr) return;
  // A constructor cannot return a status, so a failed conversion has to leave it as an exception.
  VEXA_THROW_IF_ERROR(
      TransformFilter(context, input_idx, content_type, GpuMemoryType(*context), wino_blk_size));
}

}  // namespace vexa::ops::opencl

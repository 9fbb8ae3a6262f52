// "Concat" on the GPU, which joins channels only.
#include "vexa/ops/opencl/image/concat.h"

#include "vexa/ops/common/concat_base.h"
#include "vexa/ops/common/op_conditions.h"
#include "vexa/ops/opencl/gpu_op.h"

namespace vexa::ops {
namespace opencl {
namespace {

constexpr int kAxis = ConcatOpBase::kChannelAxis;

// Joins its inputs along their last dimension, in image memory.
class ConcatOp : public ConcatOpBase {
 public:
  explicit ConcatOp(OpConstructContext* context) : ConcatOpBase(context) {
    RequireImageMemory(*context);
    // Counts from 0, unlike an operator with one data input, because any of the joined tensors may
    // be a constant.
    for (int i = 0; i < debug_def().input_size(); ++i) {
      TransformIfWeight(context, i, IN_OUT_CHANNEL);
    }
  }

  VexaStatus Run(OpContext* context) override {
    const int axis = ResolveAxis();
    // The placement test compares the declared axis with a fixed number, whereas this one uses the
    // real rank of the first input.
    VEXA_REQUIRE(axis == Input(0)->dim_size() - 1, "The GPU only joins channels.");
    const Shape output_shape = JoinedShape(axis);
    Tensor* output = Output(0);
    VEXA_RETURN_IF_ERROR(output->Resize(output_shape));
    return kernel_.Compute(context, Inputs(), output);
  }

 private:
  image::ConcatKernel kernel_;
};

// More than two inputs must each fill their pixels of four.
bool ConcatFitsGpu(const OpConditionContext& context) {
  const OperatorDef& def = *context.operator_def();
  // An operator that declares no axis counts as joining channels.
  if (!HasImageOutput(context) || ProtoArgHelper::GetOptionalArg(def, "axis", kAxis) != kAxis) {
    return false;
  }
  // Two inputs may have any channel counts, such as 3 and 5. From three on each count must divide
  // by four, the last one included: 4, 8 and 4 pass, while 4, 4 and 3 do not.
  if (def.input_size() < 3) return true;
  for (int i = 0; i < def.input_size(); ++i) {
    const std::optional<Shape> shape = KnownInputShape(context, i);
    // Only a known shape can refuse the operator here; an unknown one, or one with too few
    // dimensions, is passed over.
    if (shape && shape->size() > kAxis && (*shape)[kAxis] % 4 != 0) return false;
  }
  return true;
}

}  // namespace
}  // namespace opencl

void RegisterConcatOpenCL(OpRegistry* registry) {
  opencl::RegisterImageOp<opencl::ConcatOp>(registry, "Concat", IfDeclared(opencl::ConcatFitsGpu));
}

}  // namespace vexa::ops

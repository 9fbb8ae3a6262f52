// "Eltwise" on the GPU.
#include "vexa/ops/opencl/image/eltwise.h"

#include "vexa/ops/opencl/gpu_op.h"

namespace vexa::ops {
namespace opencl {
namespace {

// Beside a 4-D tensor the CPU gives a matrix or a cube extents of 1 at the end: (a, b) is
// (a, b, 1, 1), and (a, b, c) is (a, b, c, 1). The GPU gives its constants the same shape.
bool ExtendsToImage(index_t rank) { return rank == 2 || rank == 3; }

Shape ExtendedToImage(Shape shape) {
  shape.resize(4, 1);
  return shape;
}

// The CPU does so only without "has_data_format", and means by those extents what the GPU does
// only if it too holds the tensor as NHWC, which it does for an operator of that "data_format".
bool ExtendsAsOnTheCpu(const OperatorDef& def) {
  return !ProtoArgHelper::GetOptionalArg(def, "has_data_format", 0) &&
         OpDataFormat(def) == DataFormat::NHWC;
}

// Converts the constant as if it had the shape of an image, and leaves its own shape to others.
void TransformAsImage(OpConstructContext* context, int input_idx) {
  Tensor* constant = context->workspace()->GetTensor(context->operator_def()->input(input_idx));
  const Shape own_shape = constant->shape();
  constant->SetShape(ExtendedToImage(own_shape));
  try {
    TransformIfWeight(context, input_idx, IN_OUT_CHANNEL);
  } catch (...) {
    constant->SetShape(own_shape);
    throw;
  }
  constant->SetShape(own_shape);
}

class EltwiseOp : public Operation {
 public:
  explicit EltwiseOp(OpConstructContext* context)
      : Operation(context), kernel_(ReadEltwiseArgs(*this)) {
    RequireImageMemory(*context);
    for (int i = 0; i < debug_def().input_size(); ++i) {
      const Tensor* constant = ConstantInput(*context, i);
      if (constant == nullptr) continue;
      const index_t rank = constant->dim_size();
      VEXA_REQUIRE(rank >= 1 && rank <= 4,
                   "A constant of the GPU Eltwise has one to four axes, not ", rank);
      if (ExtendsToImage(rank)) {
        TransformAsImage(context, i);
      } else {
        TransformIfWeight(context, i, rank == 1 ? ARGUMENT : IN_OUT_CHANNEL);
      }
    }
  }

  VexaStatus Run(OpContext* context) override {
    return kernel_.Compute(context, Input(0), SecondEltwiseInput(*this), Output(0));
  }

 private:
  image::EltwiseKernel kernel_;
};

// An operand as the kernel will see it: a constant of two or three axes extended.
std::optional<Shape> OperandShape(const OpConditionContext& context, int input_idx) {
  const std::optional<Shape> shape = KnownInputShape(context, input_idx);
  const bool is_constant = !ConstantInputShape(context, input_idx).empty();
  if (!shape || !is_constant || !ExtendsToImage(std::ssize(*shape))) return shape;
  return ExtendedToImage(*shape);
}

bool EltwiseFitsGpu(const OpConditionContext& context) {
  const OperatorDef& def = *context.operator_def();
  if (OpDataType(def) == DT_INT32) return false;
  for (const std::string& name : def.input()) {
    if (!context.workspace()->HasWeight(name)) continue;
    const index_t rank = context.workspace()->GetTensor(name)->dim_size();
    if (ExtendsToImage(rank) ? !ExtendsAsOnTheCpu(def) : rank != 1 && rank != 4) return false;
  }
  const std::optional<Shape> first = OperandShape(context, 0);
  const std::optional<Shape> second = OperandShape(context, 1);
  if (first && def.input_size() == 1) return first->size() == 4;
  return !first || !second || image::EltwiseKernel::Supports(*first, *second);
}

}  // namespace
}  // namespace opencl

void RegisterEltwiseOpenCL(OpRegistry* registry) {
  opencl::RegisterImageOp<opencl::EltwiseOp>(registry, "Eltwise", opencl::EltwiseFitsGpu);
}

}  // namespace vexa::ops

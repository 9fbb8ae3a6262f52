// "Eltwise" on the GPU.
#include "vexa/ops/opencl/image/eltwise.h"

#include "vexa/ops/opencl/gpu_op.h"

namespace vexa::ops {
namespace opencl {
namespace {

class EltwiseOp : public Operation {
 public:
  explicit EltwiseOp(OpConstructContext* context)
      : Operation(context), kernel_(ReadEltwiseArgs(*this)) {
    RequireImageMemory(*context);
    for (int i = 0; i < debug_def().input_size(); ++i) {
      const Tensor* constant = ConstantInput(*context, i);
      if (constant == nullptr) continue;
      VEXA_REQUIRE(constant->dim_size() == 1 || constant->dim_size() == 4, kUnsupported);
      TransformIfWeight(context, i, constant->dim_size() == 1 ? ARGUMENT : IN_OUT_CHANNEL);
    }
  }

  VexaStatus Run(OpContext* context) override {
    return kernel_.Compute(context, Input(0), SecondEltwiseInput(*this), Output(0));
  }

 private:
  image::EltwiseKernel kernel_;
};

bool EltwiseFitsGpu(const OpConditionContext& context) {
  const OperatorDef& def = *context.operator_def();
  if (OpDataType(def) == DT_INT32) return false;
  for (const std::string& name : def.input()) {
    if (!context.workspace()->HasWeight(name)) continue;
    const index_t rank = context.workspace()->GetTensor(name)->dim_size();
    if (rank != 1 && rank != 4) return false;
  }
  const std::optional<Shape> first = KnownInputShape(context, 0);
  const std::optional<Shape> second = KnownInputShape(context, 1);
  if (first && def.input_size() == 1) return first->size() == 4;
  return !first || !second || image::EltwiseKernel::Supports(*first, *second);
}

}  // namespace
}  // namespace opencl

void RegisterEltwiseOpenCL(OpRegistry* registry) {
  opencl::RegisterImageOp<opencl::EltwiseOp>(registry, "Eltwise", opencl::EltwiseFitsGpu);
}

}  // namespace vexa::ops

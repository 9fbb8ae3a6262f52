// Joins its inputs along one axis.
#include <algorithm>

#include "vexa/ops/common/concat_base.h"
#include "vexa/ops/common/op_conditions.h"

namespace vexa::ops {
namespace {

template <typename T>
class ConcatOp : public ConcatOpBase {
 public:
  explicit ConcatOp(OpConstructContext* context)
      : ConcatOpBase(context), has_data_format_(GetOptionalArg("has_data_format", 0) == 1) {}

  VexaStatus Run(OpContext*) override {
    int axis = ResolveAxis();
    if (has_data_format_ && Input(0)->dim_size() == 4) axis = kNchwToNhwc[axis];
    const Shape output_shape = JoinedShape(axis);
    Tensor* output = Output(0);
    VEXA_RETURN_IF_ERROR(output->Resize(output_shape));
    if (output->size() == 0) return VEXA_SUCCESS;

    const index_t outer_count = ElementCount(std::span(output_shape).first(axis));
    T* out = output->mutable_data<T>();
    for (index_t outer = 0; outer < outer_count; ++outer) {
      for (const Tensor* input : Inputs()) {
        const index_t chunk = input->size() / outer_count;
        if (chunk > 0) out = std::copy_n(input->data<T>() + outer * chunk, chunk, out);
      }
    }
    return VEXA_SUCCESS;
  }

 private:
  Shape JoinedShape(int axis) const {
    const Tensor* input0 = Input(0);
    Shape shape = input0->shape();
    shape[axis] = 0;
    for (const Tensor* input : Inputs()) {
      VEXA_REQUIRE(input->dim_size() == input0->dim_size(),
                   "Ranks of all input tensors must be same.");
      for (int j = 0; j < input->dim_size(); ++j) {
        if (j == axis) continue;
        VEXA_REQUIRE(input->dim(j) == input0->dim(j),
                     "Dimensions of inputs should equal except axis: ", input->dim(j),
                     "!=", input0->dim(j));
      }
      shape[axis] += input->dim(axis);
    }
    return shape;
  }

  const bool has_data_format_;
};

// The GPU joins channels only, and more than two inputs only if each fills its pixels of four.
bool FitsGpu(const OpConditionContext& context) {
  constexpr int kAxis = ConcatOpBase::kChannelAxis;
  const OperatorDef& def = *context.operator_def();
  if (!HasImageOutput(context) || ProtoArgHelper::GetOptionalArg(def, "axis", kAxis) != kAxis) {
    return false;
  }
  const auto fills_pixels = [&](const std::string& name) {
    const auto known = context.tensor_shape_info()->find(name);
    if (known == context.tensor_shape_info()->end() || known->second.size() <= kAxis) return true;
    return known->second[kAxis] % 4 == 0;
  };
  return def.input_size() < 3 || std::ranges::all_of(def.input(), fills_pixels);
}

}  // namespace

void RegisterConcat(OpRegistry* registry) {
  registry->Register<ConcatOp<float>>("Concat", RT_CPU, DT_FLOAT);
  registry->Register<ConcatOp<int32_t>>("Concat", RT_CPU, DT_INT32);
  RegisterGpuPlacer(registry, "Concat", FitsGpu);
}

}  // namespace vexa::ops

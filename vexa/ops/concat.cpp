// Joins its inputs along one axis.
#include <algorithm>

#include "vexa/core/registry/ops_registry.h"
#include "vexa/ops/common/axes.h"
#include "vexa/ops/common/concat_base.h"

namespace vexa::ops {
namespace {

// Fills the output with one pointer that only moves forward, so the inputs must be visited in
// their order within every outer step.
template <typename T>
class ConcatOp : public ConcatOpBase {
 public:
  explicit ConcatOp(OpConstructContext* context)
      : ConcatOpBase(context), has_data_format_(GetOptionalArg("has_data_format", 0) == 1) {}

  VexaStatus Run(OpContext*) override {
    const index_t axis = ToCpuAxis(ResolveAxis(), Input(0)->dim_size(), has_data_format_);
    const Shape output_shape = JoinedShape(axis);
    Tensor* output = Output(0);
    VEXA_RETURN_IF_ERROR(output->Resize(output_shape));
    // Leaving here also guarantees that `outer_count`, a divisor below, is not zero.
    if (output->size() == 0) return VEXA_SUCCESS;

    const index_t outer_count = ElementCount(std::span(output_shape).first(axis));
    T* out = output->mutable_data<T>();
    for (index_t outer = 0; outer < outer_count; ++outer) {
      for (const Tensor* input : Inputs()) {
        // An input's share of one outer step. Joining {2, 3} and {2, 1} on axis 1 gives 2 outer
        // steps with chunks of 3 and 1, so the output receives 3 + 1 values twice.
        const index_t chunk = input->size() / outer_count;
        // An input with no extent along the axis adds nothing, and its data is not asked for.
        if (chunk > 0) out = std::copy_n(input->data<T>() + outer * chunk, chunk, out);
      }
    }
    return VEXA_SUCCESS;
  }

 private:
  const bool has_data_format_;
};

}  // namespace

void RegisterConcat(OpRegistry* registry) {
  registry->Register<ConcatOp<float>>("Concat", RT_CPU, DT_FLOAT);
  registry->Register<ConcatOp<int32_t>>("Concat", RT_CPU, DT_INT32);
}

}  // namespace vexa::ops

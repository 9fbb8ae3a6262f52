/*
 * Reorders the axes of a tensor with two to four of them by a permutation read at construction,
 * checking and sizing in Run and leaving the movement of elements to the parallel Transpose.
 */
#include "vexa/parallel/transpose.h"

#include "vexa/core/registry/ops_registry.h"

namespace vexa::ops {
namespace {

// Output axis i is input axis dims[i].
template <typename T>
class TransposeOp : public Operation {
 public:
  explicit TransposeOp(OpConstructContext* context)
      : Operation(context), dims_(GetRepeatedArgs<int>("dims")) {}

  VexaStatus Run(OpContext* context) override {
    const Tensor* input = Input(0);
    Tensor* output = Output(0);
    const index_t rank = input->dim_size();
    VEXA_REQUIRE(rank >= 2 && rank <= 4 && std::ssize(dims_) == rank, "rank should be 2, 3 or 4");
    // Dims 2, 0, 1 turn the shape 2x3x4 into 4x2x3.
    VEXA_RETURN_IF_ERROR(output->Resize(TransposeShape(input->shape(), dims_)));
    // Elements only change places, so the input's quantization still describes them.
    output->SetScale(input->scale());
    output->SetZeroPoint(input->zero_point());
    return Transpose(context->thread_pool(), input->data<T>(), input->shape(), dims_,
                     output->mutable_data<T>());
  }

 private:
  Permutation dims_;
};

}  // namespace

void RegisterTranspose(OpRegistry* registry) {
  registry->Register<TransposeOp<float>>("Transpose", RT_CPU, DT_FLOAT);
  registry->Register<TransposeOp<half>>("Transpose", RT_CPU, DT_HALF);
}

}  // namespace vexa::ops

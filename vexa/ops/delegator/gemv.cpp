/*
 * Checks the sizes of a batched matrix-vector product and passes the plain pointers to the
 * kernel's `Multiply`. The caller must have sized the output.
 */
#include "vexa/ops/delegator/gemv.h"

namespace vexa::ops::delegator {

VexaStatus Gemv::Compute(OpContext* context, const Tensor* lhs, const Tensor* rhs,
                         const Tensor* bias, const GemvShape& shape, Tensor* output) {
  const index_t batch = shape.batch, lhs_height = shape.height;
  VEXA_REQUIRE(output->size() == batch * lhs_height, "Need resize output tensor before call gemv.");
  if (output->size() == 0) return VEXA_SUCCESS;
  VEXA_REQUIRE(lhs->size() >= (shape.lhs_batched ? batch : 1) * lhs_height * shape.width);
  VEXA_REQUIRE(rhs->size() >= (shape.rhs_batched ? batch : 1) * shape.width);
  // One bias of `height` values serves the whole batch; null is passed on to the kernel.
  VEXA_REQUIRE(bias == nullptr || bias->size() == lhs_height);
  Multiply(context, lhs->data<float>(), rhs->data<float>(),
           bias != nullptr ? bias->data<float>() : nullptr, shape, output->mutable_data<float>());
  return VEXA_SUCCESS;
}

}  // namespace vexa::ops::delegator

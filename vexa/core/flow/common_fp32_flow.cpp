/*
 * Adds float to the types that a flow can copy. Each override takes the case where both sides are
 * float and hands every other pair to BaseFlow, which accepts 32-bit integers or refuses.
 */
#include "vexa/core/flow/common_fp32_flow.h"

namespace vexa {

CommonFp32Flow::CommonFp32Flow(const FlowContext& context) : BaseFlow(context) {
  VEXA_VLOG(3) << "CommonFp32Flow::CommonFp32Flow";
}

VexaStatus CommonFp32Flow::TransposeInputByDims(const VexaTensor& vexa_tensor, Tensor* input_tensor,
                                                const Permutation& dst_dims) {
  // One float side is not enough: a DT_HALF tensor with a float caller goes to the base class and
  // is refused there.
  if (input_tensor->dtype() != DT_FLOAT || vexa_tensor.data_type() != IDT_FLOAT) {
    return BaseFlow::TransposeInputByDims(vexa_tensor, input_tensor, dst_dims);
  }
  VEXA_REQUIRE(net_data_type_ == DT_FLOAT || net_data_type_ == DT_HALF);
  return CopyIn<float>(vexa_tensor, dst_dims, input_tensor);
}

VexaStatus CommonFp32Flow::TransposeOutputByDims(const Tensor& output_tensor,
                                                 VexaTensor* vexa_tensor,
                                                 const Permutation& dst_dims) {
  if (output_tensor.dtype() != DT_FLOAT || vexa_tensor->data_type() != IDT_FLOAT) {
    return BaseFlow::TransposeOutputByDims(output_tensor, vexa_tensor, dst_dims);
  }
  return CopyOut<float>(output_tensor, dst_dims, vexa_tensor);
}

}  // namespace vexa

#pragma once

#include "vexa/core/ops/op_context.h"

namespace vexa::ops::opencl::buffer {

// Moves nothing: the output shares the input's buffer, which its operator must say in
// `InPlaceInputIndex`.
class ReshapeKernel {
 public:
  VexaStatus Compute(OpContext*, const Tensor* input, const Shape& new_shape, Tensor* output) {
    VEXA_REQUIRE(ElementCount(new_shape) == input->size(),
                 "Input size not match reshaped tensor size");
    output->ReuseTensorBuffer(*input);
    output->SetShape(new_shape);
    return VEXA_SUCCESS;
  }
};

}  // namespace vexa::ops::opencl::buffer

#pragma once

#include "vexa/core/ops/op_context.h"

namespace vexa::ops {

// Multiplies a row-major height x width matrix of halves by a vector, in float.
void FP16Gemv(OpContext* context, const half* matrix, const float* vector, index_t height,
              index_t width, float* output);

}  // namespace vexa::ops

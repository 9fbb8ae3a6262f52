#pragma once

#include "vexa/parallel/thread_pool.h"
#include "vexa/utils/math.h"
#include "vexa/utils/status.h"

namespace vexa::ops {

// Permutes the axes of a dense array of rank 2, 3 or 4. `output` must not overlap `input`.
// T is float, half or int32_t.
template <typename T>
VexaStatus Transpose(utils::ThreadPool* thread_pool, const T* input, const Shape& input_shape,
                     const Permutation& dst_dims, T* output);

}  // namespace vexa::ops

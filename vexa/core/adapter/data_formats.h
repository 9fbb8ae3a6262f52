// Which layout a runtime computes in, and the permutations between layouts.
#pragma once

#include "vexa/core/types.h"

namespace vexa {

DataFormat GetDefaultDataFormat(RuntimeType runtime, bool is_quantized);

// Between NHWC and NCHW, either way; empty for any other pair.
Permutation ActivationTransposeDims(DataFormat src, DataFormat dst);

// What brings the operator's four-dimensional input from `src` to `dst`; empty if nothing has to.
Permutation GetTransposeDims(const OperatorDef& op_def, int input_idx, DataFormat src,
                             DataFormat dst);

}  // namespace vexa

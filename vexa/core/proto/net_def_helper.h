// Questions about a graph's weights.
#pragma once

#include "vexa/core/types.h"

namespace vexa {

// The bytes of the blob that the weights reach into. Refuses a record that contradicts itself.
index_t GetModelValidSize(const NetDef& net_def);

bool HasHalfTensor(const NetDef& net_def);
bool HasQuantizedTensor(const NetDef& net_def);

// Whether the graph computes on quantized values, rather than merely storing some.
bool IsQuantizedModel(const NetDef& net_def);

}  // namespace vexa

#pragma once

#include <memory>
#include <set>
#include <span>
#include <string>

#include "vexa/core/ops/operator.h"

namespace vexa {

// Gives the outputs of operators that run one after the other their RENT_SHARE memory and their
// data format. A tensor's memory passes to a later one once its last reader has run. The model's
// outputs, and outputs that nothing reads, keep theirs.
VexaStatus AllocateTensorMemory(std::span<const std::unique_ptr<Operation>> operators,
                                const std::set<std::string>& model_outputs);

}  // namespace vexa

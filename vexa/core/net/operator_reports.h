// What a net can tell about an operator that has just run.
#pragma once

#include "vexa/core/ops/operator.h"
#include "vexa/core/run_metadata.h"

namespace vexa {

OperatorStats DescribeOperatorRun(const Operation& op, const CallStats& stats);

// Log lines for calibrating quantization: the range of one of the operator's outputs or, where the
// operator has ranges already, a histogram over each.
std::vector<std::string> DescribeTensorRange(const Tensor& output, const OperatorDef& def);

}  // namespace vexa

// What a net can tell about an operator that has just run.
#pragma once

#include "vexa/core/ops/operator.h"
#include "vexa/core/run_metadata.h"

namespace vexa {

OperatorStats DescribeOperatorRun(const Operation& op, const CallStats& stats);

// For calibrating quantization: logs the range of each output or, where the operator has ranges
// already, histograms over them.
void LogTensorRanges(const Operation& op);

}  // namespace vexa

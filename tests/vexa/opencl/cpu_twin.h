// Holds a GPU operator against the CPU operator of the same type.
//
//   const OpCase kCases[] = {
//       {"Softmax", {RandomFloats({2, 3, 5, 7})}, {{"use_log", 1}}},
//       {"Conv2D", {RandomFloats({2, 9, 7, 5}), Weight(RandomFloats({6, 5, 3, 3}))}, {...}},
//   };
//   for (const OpCase& op : kCases) EXPECT_TRUE(MatchesCpuTwin(op, GPU_IMAGE));
//
// The operator is written as a model would have it, with NHWC activations and OIHW filters, and is
// adapted to each runtime by a real flow. On the GPU the out-of-range check is on, and all memory
// comes larger than asked for and full of NaNs.
#pragma once

#include <string>
#include <vector>

#include "tests/vexa/support/test_graph.h"

namespace vexa::test {

// An activation, unless it is made by `Weight`.
struct OpInput {
  OpInput(TestTensor tensor) : value(std::move(tensor)) {}  // NOLINT: the usual case

  TestTensor value;
  bool is_weight = false;
};
OpInput Weight(TestTensor value);

struct OpCase {
  std::string type;
  std::vector<OpInput> inputs;
  // "T" is added. If an activation has four axes, so are "data_format" as AUTO and
  // "has_data_format" as 1, unless they are given.
  Args args = {};
  int output_count = 1;
};

// Runs the operator in float and in half, each time twice with different activations. Fails unless
// it was placed on the GPU, gave the CPU's results (within 1e-4 in float and 1e-2 in half, of
// 1 + |expected|), and left the padding lanes of its images finite.
testing::AssertionResult MatchesCpuTwin(const OpCase& op, MemoryType mem_type = GPU_IMAGE);

// The same results from an operator that is placed on the CPU, because the GPU cannot take it.
testing::AssertionResult FallsBackToCpu(const OpCase& op, MemoryType mem_type = GPU_IMAGE);

struct GpuResult {
  VexaStatus status;
  std::vector<TestTensor> outputs;  // in float; empty unless it succeeded
};

// One run on the GPU alone: for an operator that has no twin, or that must be refused.
GpuResult TryOnGpu(const OpCase& op, const std::vector<Shape>& output_shapes,
                   MemoryType mem_type = GPU_IMAGE, DataType dtype = DT_FLOAT);

}  // namespace vexa::test

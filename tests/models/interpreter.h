// The networks' operators as their definitions read, in scalar loops. It shares nothing with the
// engine but the description.
#pragma once

#include <span>
#include <vector>

#include "models/model.h"

namespace models::test {

// Input and output are dense NHWC.
std::vector<float> Interpret(const Model& model, std::span<const float> input);

// Runs the graph with random weights on a random input, on `runtime` and in the interpreter, and
// expects outputs within `tolerance` of each other. Returns the types of the operators that ran.
std::vector<std::string> ExpectEngineMatchesInterpreter(const Graph& graph,
                                                        vexa::RuntimeType runtime, float tolerance);

}  // namespace models::test

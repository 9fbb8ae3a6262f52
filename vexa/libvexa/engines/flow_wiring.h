#pragma once

#include <map>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "vexa/core/types.h"
#include "vexa/core/vexa_tensor.h"

namespace vexa {

// Where one graph of a model gets its inputs, and where it leaves its outputs.
struct FlowWiring {
  std::set<std::string> model_inputs;              // the caller's
  std::set<std::string> earlier_inputs;            // outputs of earlier graphs
  std::set<std::string> model_outputs;             // the caller's
  VexaTensorMap intermediate_outputs;              // on buffers that the graphs use in turns
  std::map<std::string, std::string> output_keys;  // what later graphs call each output
};

// Wires graphs that run in the given order. Refuses a name that nobody provides or nobody takes.
std::vector<FlowWiring> WireFlows(std::span<const NetDef* const> net_defs,
                                  const std::vector<std::string>& input_nodes,
                                  const std::vector<std::string>& output_nodes);

}  // namespace vexa

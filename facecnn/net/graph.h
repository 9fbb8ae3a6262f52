// From the bytes of a model to layers that are ready to run.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "facecnn/layers/layer.h"

namespace facecnn {

// A layer of the model, and the running layer that holds its output.
struct NamedOutput {
  std::string name;
  int layer;
};

// Layer 0 is the input layer, and every other layer reads outputs of earlier ones.
struct Graph {
  ModelHeader header;
  Layers layers;
  std::vector<NamedOutput> outputs;  // in the model's order
};

// Checks every size, count and index. Only a wrong version is reported, on standard output.
std::optional<Graph> ParseModel(std::span<const uint8_t> model, Backend backend);

// Folds each plain rectifier into the convolution before it, if it is that one's only reader. This
// saves OpenCL a launch and a pass over memory.
void FuseConvRelu(Graph& graph);

// An output that only the next layer reads needs no buffer of its own. Along a chain such outputs
// alternate between two shared buffers, so that no layer writes the buffer it reads.
void PlanMemory(Layers& layers);

}  // namespace facecnn

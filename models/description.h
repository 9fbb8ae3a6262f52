// A graph in the engine's own terms: for the GPU, in half precision, with tensors in images.
#pragma once

#include <memory>

#include "models/graph/graph.h"

namespace vexa {
class MultiNetDef;
}

namespace models {

// A new description each time. The engine needs it only during `Init`.
std::shared_ptr<vexa::MultiNetDef> CreateMultiNet(const Graph& graph);

}  // namespace models

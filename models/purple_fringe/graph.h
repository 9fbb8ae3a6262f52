// The purple-fringe network. It takes four patches of 512 x 672 colour-difference pairs, and gives
// them back with a correction added.
#pragma once

#include "models/graph/weights.h"

namespace models {

const Graph& PurpleFringeGraph();

// They correct nothing.
Weights NeutralPurpleFringeWeights();

}  // namespace models

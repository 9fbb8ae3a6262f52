// The portrait-segmentation network. It takes 184 x 184 normalised RGB pixels, and gives for each
// the probabilities of background (channel 0) and person (channel 1).
#pragma once

#include "models/graph/weights.h"

namespace models {

const Graph& PortraitGraph();

// They see background everywhere.
Weights NeutralPortraitWeights();

}  // namespace models

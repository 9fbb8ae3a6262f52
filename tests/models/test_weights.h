// Weights that make the networks do something, in place of trained ones.
#pragma once

#include "models/graph/weights.h"

namespace models::test {

// Seeded, and scaled so that each layer about keeps the variance of its input.
Weights RandomWeights(const Graph& graph);

// For the portrait network: a person is wherever red exceeds green by 100 levels or more, and
// nobody where it does so by 75 or less. With `sinks`, the mask lies kSinking pixels lower than
// that.
inline constexpr int kSinking = 12;
Weights RedIsPersonWeights(bool sinks = false);

// For the purple-fringe network: adds the two values to the channels of every sample.
Weights ConstantCorrectionWeights(float green, float blue);

}  // namespace models::test

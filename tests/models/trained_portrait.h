// What the training model gives for a few inputs, so that the engine can be held to it.
#pragma once

#include <opencv2/core.hpp>
#include <vector>

#include "vexa/libvexa/vexa.h"

namespace models::test {

// The person's probability is CV_32FC1, at every kReferenceStep-th row and column.
struct PortraitReference {
  cv::Mat rgb;          // CV_8UC3, the network's size, upright
  cv::Mat probability;  // in float
  cv::Mat in_half;      // with every tensor kept in half precision between layers
};
inline constexpr int kReferenceStep = 4;

std::vector<PortraitReference> PortraitReferences();

// The compiled-in network's probability of a person, at the same places as the reference's.
cv::Mat PortraitProbability(const cv::Mat& rgb, vexa::RuntimeType runtime);

// Expects the compiled-in network on `runtime` within `tolerance` of the training model, kept in
// the precision that the runtime keeps.
void ExpectPortraitMatchesTraining(vexa::RuntimeType runtime, float tolerance);

}  // namespace models::test

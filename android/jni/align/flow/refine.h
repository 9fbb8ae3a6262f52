// Smooths the flow of a level before the next finer level inherits it.
#pragma once

#include <opencv2/core.hpp>

#include "align/flow/pyramid.h"

namespace qohdr {

// Each patch takes its vector from a smoothed copy of `frame.flow`, unless that matches clearly
// worse than its own; at the finest level that `para` searches, unless it matches worse by more
// than noise would.
void refine_flow_level(const DisRefLevel& reference, DisFlowLevel& frame, const DIS_PARA& para,
                       int level);

// Both filters below, guided by the patch means of `image`, the reference at that level.
void smooth_flow_guided(const cv::Mat1b& image, Flow& flow, int level);

// Edge-preserving filters that sweep right, left, down and up, pulling each vector towards its
// predecessor. The first does not mix across a step of `sigma` grey levels in `guide`, the second
// does not mix vectors that are `s` pixels apart.
void recursive_filter_flow_guided(const cv::Mat1b& guide, Flow& flow, float sigma);
void recursive_filter_flow_self(Flow& flow, float s);

}  // namespace qohdr

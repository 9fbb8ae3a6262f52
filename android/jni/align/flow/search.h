// The inverse search of one pyramid level.
#pragma once

#include <opencv2/core.hpp>

#include "align/flow/pyramid.h"

namespace qohdr {

// Improves `frame.flow` in two sweeps over the patches, the second in reverse, so that good vectors
// spread in all directions. Each patch takes the best of its own vector and those of the two
// neighbours before it, and refines that in up to `iters` / 2 Gauss-Newton steps.
// A 0 in `mask` (CV_8UC1 on the patch grid, or empty) sets that patch's vector to zero instead.
void search_flow(const DisRefLevel& reference, DisFlowLevel& frame, const DIS_PARA& para, int iters,
                 const cv::Mat1b& mask = {});

}  // namespace qohdr

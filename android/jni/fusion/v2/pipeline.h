#pragma once

#include "fusion/stages/merge_state.h"

namespace qohdr {

// The three-frame fusion of the V2 capture. It is plainer than the main pipeline: it has no extra
// frame, no second phase for a rear camera and no tuning.
SharedImage oclMerge_normalize_v2(MergeState& state);

}  // namespace qohdr

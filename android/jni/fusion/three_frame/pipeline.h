#pragma once

#include "fusion/stages/merge_state.h"

namespace qohdr {

// The main pipeline: a dark frame, the reference and a bright frame. On the front camera the
// reference is the last of the three.
SharedImage oclMerge_normalize(MergeState& state);

}  // namespace qohdr

#pragma once

#include "fusion/stages/merge_state.h"

namespace qohdr {

// The selfie capture: two dark frames, then the reference, blended at full size. Faces are blended
// with the reference a second time, and the halos around them are removed.
SharedImage oclMerge_normalize_selfie(MergeState& state);

}  // namespace qohdr

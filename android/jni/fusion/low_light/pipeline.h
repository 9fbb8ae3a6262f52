#pragma once

#include "fusion/stages/merge_state.h"

namespace qohdr {

// Both low-light captures: a dark frame, the reference and a third frame, usually a bright one.
// The chroma is blended through pyramids too, which hides the seams between noisy frames. Throws
// for a frame too small for that: under 16 pixels on a side.
SharedImage oclMerge_normalize_ll_v2(MergeState& state);

}  // namespace qohdr

#pragma once

#include "fusion/stages/merge_state.h"

namespace qohdr {

// The pipeline tuned for the main camera's staggered capture: two dark frames, the reference and a
// bright frame. Successive captures of one scene repeat the first one's decisions, kept in
// `state.face_lock`, which the capture must hand.
SharedImage oclMerge_normalize_Q4V(MergeState& state);

}  // namespace qohdr

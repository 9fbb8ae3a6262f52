#pragma once

#include "fusion/stages/merge_state.h"

namespace qohdr {

// The "zero, minus, minus" fusion of the bokeh and super-resolution captures: one or two dark
// frames, then the reference. They only restore its highlights, and a person keeps the reference's
// look. Successive captures of one scene repeat the decisions kept in `state.face_lock`, which the
// capture must hand.
SharedImage oclMerge_normalize_0mm(MergeState& state);

}  // namespace qohdr

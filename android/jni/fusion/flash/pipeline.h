#pragma once

#include "fusion/stages/merge_state.h"

namespace qohdr {

// The flash capture of a rear camera: four frames, darkest first, blended at full size. The
// reference is frame 1, or frame 2 with `isSeTrigger`; the fourth frame has no weight.
SharedImage oclMerge_normalize_flash(MergeState& state);

namespace flash {

// Gives the half-float `fused` luma the reference's brightness.
void match_fused_brightness(const MergeState& state, ClImage& fused);

}  // namespace flash
}  // namespace qohdr

#pragma once

#include "fusion/stages/linear_match.h"
#include "fusion/stages/merge_state.h"

namespace qohdr {

// The flash capture of a rear camera: four frames, darkest first, blended at full size. The
// reference is frame 1, or frame 2 with `isSeTrigger`; the fourth frame has no weight.
SharedImage oclMerge_normalize_flash(MergeState& state);

namespace flash {

// Gives the half-float `fused` luma the reference's brightness.
void match_fused_brightness(const MergeState& state, ClImage& fused);

// Where the offset's limit in `limits` leaves the fused shadows hazy, solves `match`'s gain and
// offset as one line through `dark`, the inside of its dark region, and the bright region as the
// gain capped at `max_mul` takes it. Returns whether it did.
bool clear_remaining_haze(LinearMatch& match, const RegionMeans& dark, float max_mul,
                          const MatchLimits& limits);

}  // namespace flash
}  // namespace qohdr

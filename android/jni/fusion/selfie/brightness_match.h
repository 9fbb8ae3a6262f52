// The selfie's brightness match, applied where it serves: to the mid-tones that it was measured on,
// not to the sky that the darker frames held where the reference is burnt out.
#pragma once

#include "fusion/stages/linear_match.h"
#include "gpu/cl_image.h"

namespace qohdr::selfie {

// Applies `match` to `fused` (half float), its highlights rolling off with a gain increment of at
// most `max_mul`, but leaves the bright parts of the picture where `reference` (8-bit luma of the
// same size) is burnt out as they were, fading over a large part of the picture around them. There
// the blend took the pixel from the darker frames, of which the match, fitted to the reference's
// mid-tones, knows nothing; lifting it would carry the sky that they hold back to white. However
// far the match lifts, the tone keeps rising, also as the scene's light rises through the
// reference's clip.
void apply_match_leaving_burnt_sky(const LinearMatch& match, const ClImage& reference,
                                   ClImage& fused, float max_mul);

}  // namespace qohdr::selfie

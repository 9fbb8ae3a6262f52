// Where the low-light fusion's brightened frame shows nothing but the reference's noise.
#pragma once

#include "gpu/cl_image.h"

namespace qohdr::low_light {

// The low-light captures make their brightest frame from the reference through a curve that lifts
// the shadows, and the tables give that frame the shadows' finest level: the reference's own noise
// comes out lifted. Where the reference is flat the lifted detail is all noise, and it is damped;
// where the reference shows texture at level 1, which the noise hardly reaches, it stays whole. The
// texture is measured as a contrast, against the light around it, so that the faint texture of a
// deep shadow counts as much as the same texture in the light. Only the shadows are damped.
//
// `level1` and `level2` are levels 1 and 2 of the reference's pyramid, 8-bit. Returns, at level 1's
// size and in 8 bits, the factor on the brightened frame's finest detail: 255 keeps it all.
SharedImage lifted_detail_gain(const ClImage& level1, const ClImage& level2);

}  // namespace qohdr::low_light

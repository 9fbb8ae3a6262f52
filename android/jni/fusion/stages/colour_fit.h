// A strong colour that the reference clips in one channel, a red coat or a parrot's wing, takes its
// colour from the darker frames (the chroma merge's stand-in), but its luma stays at the
// reference's, where that colour cannot fit under white: its brightest channel, which would need to
// pass 255, clips over the whole area and the colour comes out blown, flat and pale. Such an area
// is lowered, luma and chroma together, by a gain that varies slowly over the picture, so that the
// colour fits and the channel keeps the shading that the darker frames hold. Each colour takes that
// gain only as far as its own brightest channel nears white, so that a mid-tone beside it keeps its
// level. What fits already stays as it is.
//
// It serves where the reference is the brightest frame, and the caller knows when that is: a front
// capture takes its brightest frame whatever the bracket, a rear one only when both others are
// darker, where otherwise its shadows go to the bright frame instead.
#pragma once

#include "gpu/cl_image.h"

namespace qohdr {

// Lowers `luma` (half-float or 8-bit, of even sides) and scales `chroma` (CV_8UC2, full-range
// BT.601 about 128, half its size) by one gain, so that each colour keeps its hue and its share of
// the luma. The gain, from 0 to 1, is 1 wherever no pixel near it has a channel past white, on
// greys and whites, and on colours whose brightest channel stays well below white;
// over a colour near white it is smooth. A frame with no colour near white is left as it is.
void fit_colours_under_white(ClImage& luma, ClImage& chroma);

}  // namespace qohdr

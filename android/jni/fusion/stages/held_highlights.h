// The fused luma in the highlights that the darkest frame holds, where the reference is the
// brightest frame and clips them. The stages after the first blend lift the light tones again, each
// for its own reason, and a pale thing that the darkest frame shows well below its clip can end
// with the tones around it so near white that its lighter parts land there, flat, where every frame
// but the reference held their shading.
#pragma once

#include "gpu/cl_image.h"

namespace qohdr {

// Where the darkest frame holds the light, bends each level's rise above the level around it (the
// luma blurred over some 16 pixels of a 2048 x 1536 frame), and above a knee of 235, to stay under
// 250. A light that the darkest frame too nears clipping is left as it is, and so is all that stays
// under the knee. A rise passes unbent through the share `unbent` of the room that its surround
// leaves under 250, which keeps the faint shading of a wide pale surface that sits a few levels
// below it; only what rises past that is bent. `luma` is half-float; `darkest` is the darkest
// frame's CV_8UC1 luma, as the blend took it.
void keep_held_highlights_under_white(ClImage& luma, const ClImage& darkest, float unbent = 0);

}  // namespace qohdr

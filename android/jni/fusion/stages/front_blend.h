// The pyramid blend of a front camera's three frames, of which the last is the reference.
#pragma once

#include "fusion/curves/tone_lut.h"
#include "fusion/stages/merge_state.h"

namespace qohdr {

// The darkest frame as blended has what moved through it alone replaced by the middle frame's view.
struct FrontBlend {
  SharedImages fused_pyramid;  // half-float and Laplacian, from full size on
  SharedImages level1_luma;    // at half size: the darkest frame as blended, the reference unlifted
  SharedImages dark_pyramid;   // the darkest frame as blended, 8-bit and Gaussian
  SharedImages weights;        // the frames' half-float maps, at a quarter of their size
};

// What the blend does with a bright area that only the darkest frame holds where its coarse levels
// would carry it far over white: leave it, or lower it towards that frame's own level.
enum class DarkestFramesHighlights { kAsBlended, kHeldNearWhite };

// The frames are weighed by `luts`, by their `masks` (of any size) and by their colour; the
// brighter two by their brightest pixel nearby, so that no rim is drawn along a dark edge. The
// reference is blended with a gain of 1 + `lighten_level`; the frames themselves stay as they are.
FrontBlend blend_front_frames(const MergeState& state, const SharedImages& masks,
                              const FrameLuts& luts, float lighten_level,
                              DarkestFramesHighlights highlights);

}  // namespace qohdr

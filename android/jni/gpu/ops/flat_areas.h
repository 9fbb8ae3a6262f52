// A map of where a pyramid level of the reference is flat, in its shadows.
#pragma once

#include "gpu/cl_image.h"

namespace qohdr {

// How texture is told from flatness, and how far a flat shadow is damped.
struct FlatShadowDamping {
  float light_floor;    // grey levels added to the light, so that black is no contrast
  float textured_from;  // the contrast of level 1's detail that halves the damping
  float flat_gain;      // where there is no texture
  float shadows_end;    // the light, in grey levels, from which the damping fades out
  float mid_tones;      // and where it is gone
};

// Into a new CV_8UC1 image of level 1's size, from CV_8UC1 levels 1 and 2 of one pyramid: 255
// times the gain on detail at each pixel, 255 where level 1 shows texture or light, down to
// 255 * flat_gain where it is flat and dark. Texture is the rms of level 1's own detail over 5 x 5
// pixels, as a contrast against the light over the same pixels.
SharedImage ocl_flat_shadow_gain(const ClImage& level1, const ClImage& level2,
                                 const FlatShadowDamping& damping);

}  // namespace qohdr

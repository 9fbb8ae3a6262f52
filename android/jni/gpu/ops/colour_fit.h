// The per-pixel steps of fitting strong colours under white: the reach of each chroma pixel, taken
// to a small grid, and the gain that the lowering found there makes over luma and chroma.
#pragma once

#include "gpu/cl_image.h"

namespace qohdr {

// `cells` (CV_32FC4, each cell `scale` chroma pixels across) gets, for each cell, the
// area means of how far the chroma pixels under it count among the colours that near white, of
// that times their brightest channel and times its square, and the brightest such channel (0 where
// none nears white); `levels` (CV_32FC2, at its size) the area means of how far they count times
// their luma, and of the luma. Colours near white from 8 levels below `knee`. `luma` (8-bit or
// half-float) is at the size of `uv` (CV_8UC2).
void ocl_colour_reach(const ClImage& luma, const ClImage& uv, float knee, float scale,
                      ClImage& cells, ClImage& levels);

// `gain` (half-float at the size of `uv`), the gain of each colour: over a colour whose brightest
// channel passes 24 levels below `knee`, it falls, as that channel grows, from 1 towards
// 1 - lowering, which it takes in full once the colour is bright enough; greys and whites keep 1.
// `lowering` (CV_32FC1 of any size) is stretched over it bilinearly; `luma` (8-bit or half-float)
// is at the size of `uv` (CV_8UC2).
void ocl_colour_fit_gain(const ClImage& luma, const ClImage& uv, const ClImage& lowering,
                         float knee, ClImage& gain);

// Scales `uv` about 128 by `gain` (half-float at its size) and multiplies `luma` (8-bit or
// half-float, twice its size) by the gain's pyramid expansion.
void ocl_apply_colour_fit(const ClImage& gain, ClImage& luma, ClImage& uv);

}  // namespace qohdr

// What every pyramid blend is made of.
#pragma once

#include <functional>
#include <vector>

#include "gpu/ops/pyramid.h"

namespace qohdr {

using SharedPyramids = std::vector<SharedPyramid>;

// A Gaussian pyramid of each image, down to level `levels`.
SharedPyramids gaussian_pyramids(const SharedImages& images, int levels);

// The same level of each pyramid.
SharedImages level_of(const SharedPyramids& pyramids, int level);

// Each mask at half its size. One that is null stays so.
SharedImages reduced_masks(const SharedImages& masks);

// A fused Laplacian pyramid: one half-float image for each level of `like` from `first_level` on,
// and no empty entry. `blend` writes each.
SharedImages blend_levels(const SharedPyramid& like, int first_level,
                          const std::function<void(int level, ClImage& fused)>& blend);

// The collapse can carry the brightest highlights past white, where what follows would clip them
// flat: from a knee on they bend instead, keeping their order, so that nearly the brightest of
// them come out white. Nothing changes where the luma stays within white.
void roll_off_above_white(ClImage& fused);

// The same bend, but each pixel rolls off to the brightest level nearby, some 32 pixels of a 2048 x
// 1536 frame, so that no pixel is left above white. The front camera's collapse carries only small
// bright areas past white, a sail in the sun or the pale stripes of a cap, which the share that
// roll_off_above_white() leaves to clip would miss, and one top for the whole picture would dull
// every highlight in it for them. Nothing changes beyond the reach of a level above white. The
// tops are found at an eighth of the size and stretched over the frame.
void roll_off_above_white_nearby(ClImage& fused);

// A mild contrast-limited equalization of the half-float fused luma.
void equalize_contrast(ClImage& fused, float clip_hi = 1.1f, float clip_lo = 0.9f);

}  // namespace qohdr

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

// A mild contrast-limited equalization of the half-float fused luma.
void equalize_contrast(ClImage& fused, float clip_hi = 1.1f, float clip_lo = 0.9f);

}  // namespace qohdr

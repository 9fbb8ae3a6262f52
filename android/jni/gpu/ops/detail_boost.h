// Amplifying the levels of a half-float or CV_32FC1 Laplacian pyramid, in place.
// No capture calls what this file declares; its tests do.
#pragma once

#include <vector>

#include "gpu/cl_image.h"

namespace qohdr {

// What a detail has beyond noise_thre is multiplied by `boost`, but grows by no more than a detail
// of n levels would.
void ocl_boost_detail_sigle_layer(ClImage& cli, int n, float boost, float noise_thre);

// Denoises and boosts the finest `levels` half-float levels, the coarser ones less. Where a
// level's alpha is 1 it stays as it was.
// No capture calls this; its tests do.
void ocl_boost_detail_layers(std::vector<ClImage>& pyr, const std::vector<ClImage>& alpha,
                             int levels, int base_n, float base_boost, float base_noise);

}  // namespace qohdr

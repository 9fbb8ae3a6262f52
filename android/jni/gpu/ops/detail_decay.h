// Collapse steps that hold back the detail which would become a halo.
#pragma once

#include "gpu/cl_image.h"

namespace qohdr {

// detail_layer = coarse_layer + boost * detail_layer, all of one size. Where the 8-bit reference
// `ev0_layer` is darker than `thre`, only the share `shrink` is kept of the detail that would take
// the result below the reference.
void ocl_decay_laplace_detail(const ClImage& coarse_layer, ClImage& detail_layer,
                              const ClImage& ev0_layer, float shrink, float boost, float thre);

// Raises the detail above 0 of `detail_layer` by coarse_layer / base_layer, at most `most`, where
// the 8-bit reference `ev0_layer` nears white, short of taking the level over `ceiling_layer`; all
// of one size.
void ocl_lift_detail_to_coarse(const ClImage& coarse_layer, ClImage& detail_layer,
                               const ClImage& base_layer, const ClImage& ev0_layer,
                               const ClImage& ceiling_layer, float most);

// Collapses a half-float pyramid in place on the CPU; an empty last entry is passed over. Above
// level 0, detail that points towards the nearer end of the range is halved there, and detail that
// points away from it raised by half.
// No capture calls this; its tests do.
void cpuMergeLaplacePyr_decay(const SharedImages& pyr);

}  // namespace qohdr

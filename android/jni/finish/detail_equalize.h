// Contrast equalization of a fused luma by the levels at which it has detail.
#pragma once

#include "gpu/cl_image.h"

namespace qohdr {

// Equalizes src in place, counting the pixels whose weight exceeds the threshold; what a value has
// beyond 0..255 is kept. `ratio` receives new / old, for oclDetailEqualize_uv(). All are half
// float.
// No capture calls this; its tests do.
void oclDetailEqualize(ClImage& src, const ClImage& weight, ClImage& ratio, float threshold,
                       float hist_limit);

}  // namespace qohdr

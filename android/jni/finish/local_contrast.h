#pragma once

#include "gpu/cl_image.h"

namespace qohdr {

// The half-float planes of a picture. U and V have half the luma's size, rounded down.
struct HalfPlanes {
  ClImage y, u, v;
};

// Raises the local contrast by a W_CLAHE of that grid and flag, whose factors `thre1` and `thre2`
// also bound the gain of each pixel; the chroma follows. The caller allocates `dst`. Returns false,
// and leaves it alone, if the equalization would change nothing.
// No capture calls this; its tests do.
bool ocl_clahe_detail_enhance(const HalfPlanes& src, HalfPlanes& dst, cv::Size tiles,
                              bool propagate_max, float thre1, float thre2);

}  // namespace qohdr

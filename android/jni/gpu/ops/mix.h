// Blends one frame's planes into another's, in place, under a CV_8UC1 weight map. A pixel of dst
// takes min(1, weight / 255 * ratio) of src.
#pragma once

#include "gpu/cl_image.h"

namespace qohdr {

// The map may have any size, and is stretched over the plane.
void ocl_mix_y(const ClImage& src, ClImage& dst, const ClImage& weight, float ratio);
void ocl_mix_uv(const ClImage& src, ClImage& dst, const ClImage& weight, float ratio);
// ocl_mix_y() of a src that keeps `keep` (0 to 1) of its fine detail: its 5 x 5 binomial blur,
// mirrored beyond the edge, plus keep times what the blur takes away.
void ocl_mix_y_keeping_detail(const ClImage& src, ClImage& dst, const ClImage& weight, float ratio,
                              float keep);

// Each pixel of the map stands for 8 x 8 luma pixels, whatever the plane's size. Where the map ends
// before the plane does, its edge repeats.
void ocl_mix_y_v2(const ClImage& src, ClImage& dst, const ClImage& weight, float ratio);
void ocl_mix_uv_v2(const ClImage& src, ClImage& dst, const ClImage& weight, float ratio);
void ocl_mix_y_keeping_detail_v2(const ClImage& src, ClImage& dst, const ClImage& weight,
                                 float ratio, float keep);

}  // namespace qohdr

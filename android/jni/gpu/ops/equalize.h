// The GPU side of contrast equalization. Images are half float.
#pragma once

#include "gpu/cl_image.h"

namespace qohdr {

// Counts value v in bin floor(v * interval_multiply), limited to the interval_n bins of the
// CV_32FC1 histogram. Returns when the histogram is complete.
void ocl_calc_clhe_hist(const ClImage& cli_img, ClImage& cli_hist, int interval_multiply,
                        int interval_n);
// Replaces each value, limited to img_min..img_max, by its bin's entry of the CV_32FC1 table.
void ocl_apply_clhe_wide(ClImage& cli_img, int interval_multiply, const ClImage& pdf, int bins,
                         float img_min, float img_max);

// Scales a chroma plane about 128 by 1 + (ratio - 1) * uv_discount, to follow a luma that grew by
// `ratio`. The destination may be the source.
void oclDetailEqualize_uv(const ClImage& src, const ClImage& ratio, ClImage& dst,
                          float uv_discount);

}  // namespace qohdr

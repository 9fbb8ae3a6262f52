// Unsharp masking through a table, on CV_8UC1 images of one size.
// No capture calls what this file declares; its tests do.
#pragma once

#include "gpu/cl_image.h"

namespace qohdr {

// output_diff = lut[src - blurred + 128]: the change to make, plus 128. It may be the blurred
// image.
void ocl_sharpen_lut_diff(const ClImage& cli_src, const ClImage& Gaussu_Y, ClImage& output_diff,
                          const ClImage& lut);
// src += diff - 128
void ocl_sharpen_add_blur(ClImage& cli_src, const ClImage& ocl_diff);

// Fills the dark lines that sharpening leaves: dst = src - lut[src] * min(laplace, 0). All but the
// source are half float.
// No capture calls this; its tests do.
void oclRemoveBlakeline(const ClImage& src_y, const ClImage& laplace, ClImage& dst_y,
                        const ClImage& lut);

}  // namespace qohdr

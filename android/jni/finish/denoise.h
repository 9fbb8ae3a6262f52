// Luma denoising. The image is split into up to three levels of two bands. The low bands are
// filtered with non-local means, each coarser one 0.3 times as strongly; the finest detail stays.
#pragma once

#include "gpu/cl_image.h"

namespace qohdr {

// The source is CV_8UC1 or half float, the destination CV_8UC1; they may be one image. h > 0 is the
// difference, in grey levels, up to which patches count as alike. With a mask (CV_8UC1, any size)
// the source must be half float, and stays unfiltered where the mask is 0.
void ocl_denoise(const ClImage& src, ClImage& dst, const SharedImage& mask, float h);

// Always with three levels: one that forgives `p` of every difference, and one with a wider search.
// No capture calls these; their tests do.
void ocl_denoise_ll(const ClImage& src, ClImage& dst, float h, float p);
void new_ocl_denoise(const ClImage& src, ClImage& dst, float h);

// One level of CV_8UC1, in place.
// No capture calls this; its tests do.
void denoise_sigle_layer_8u(ClImage& image, float sigma, float h);

}  // namespace qohdr

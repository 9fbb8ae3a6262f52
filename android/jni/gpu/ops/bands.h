// An image as two bands: its 2x2 means, and the detail that their bilinear enlargement lacks.
// The bands are both CV_8UC1 or both CV_16SC1; the low band has half the size, rounded down.
#pragma once

#include "gpu/cl_image.h"

namespace qohdr {

// The source has the bands' type, or is half float for 8-bit bands. 8-bit detail is stored about
// 128, exactly up to 96 levels and in steps of 5 beyond.
void oclSplit2(const ClImage& src, ClImage& dst_lf, ClImage& dst_hf);
// The inverse, into an image of the bands' type.
void oclMerge2(const ClImage& src_down, const ClImage& src_detail, ClImage& dst);
// For 8-bit bands: the merged image where the mask is 255, the half-float origin where it is 0.
// The CV_8UC1 mask may have any size.
void oclMerge2_with_mask(const ClImage& src_down, const ClImage& src_detail, ClImage& dst,
                         const ClImage& cli_origin, const ClImage& mask);

}  // namespace qohdr

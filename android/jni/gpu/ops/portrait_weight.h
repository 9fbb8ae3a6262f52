// The weight that keeps a portrait as the reference frame shows it.
#pragma once

#include "gpu/cl_image.h"

namespace qohdr {

// The half-float weight is lut[img] where the mask is 255, and `conf` times that where it is 0:
// the background too needs the reference, whose detail the dark frame cannot supply. The table is
// half float; the CV_8UC1 mask may have any size.
void ocl_calc_weight_with_mask(const ClImage& cli_img_8u, ClImage& cli_weight,
                               const ClImage& cli_lut, const ClImage& mask, float conf);

// Two half-float weights of one size, `own` of the reference and `other` of the other frame, which
// takes 1 - own, weighed by the other frame's trust: `trust`, a CV_8UC1 mask of any size in which
// 255 trusts that frame fully, and normalised to a sum of 1 again. Where the other frame is not
// trusted at all, the reference takes the whole.
void ocl_share_with_trust(ClImage& own, ClImage& other, const ClImage& trust);

}  // namespace qohdr

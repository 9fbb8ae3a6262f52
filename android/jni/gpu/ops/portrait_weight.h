// The weight that keeps a portrait as the reference frame shows it.
#pragma once

#include "gpu/cl_image.h"

namespace qohdr {

// The half-float weight is lut[img] where the mask is 255, and `conf` times that where it is 0:
// the background too needs the reference, whose detail the dark frame cannot supply. The table is
// half float; the CV_8UC1 mask may have any size.
void ocl_calc_weight_with_mask(const ClImage& cli_img_8u, ClImage& cli_weight,
                               const ClImage& cli_lut, const ClImage& mask, float conf);

}  // namespace qohdr

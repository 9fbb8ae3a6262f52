// The weight that keeps a portrait as the reference frame shows it.
#pragma once

#include "gpu/cl_image.h"

namespace qohdr {

// weight = lut[img] * conf * mask / 255, with a half-float table and weight. The CV_8UC1 mask may
// have any size.
void ocl_calc_weight_with_mask(const ClImage& cli_img_8u, ClImage& cli_weight,
                               const ClImage& cli_lut, const ClImage& mask, int hdr_type,
                               float conf);

}  // namespace qohdr

// Where local alignment can be trusted. Masks are CV_8UC1, and gradients are the CV_16SC1 ones of
// ocl_spatial_gradient(). The cells of a mask tile the image from its top left corner.
#pragma once

#include "gpu/cl_image.h"

namespace qohdr {

// Along stripes a patch matches anywhere, so its flow means nothing. These three find such cells.

// 255 for a cell with hardly any gradient, else 0.
void ocl_get_lf_mask(const ClImage& sobelx_src, const ClImage& sobely_src, ClImage& cli_lf_mask);
// For each 4x4 block, which of four directions its gradients share: 1 to 4, or 0 if they share
// none or the cell is flat.
void ocl_get_max_dir_img(ClImage& max_dir_img, const ClImage& sobelx_src, const ClImage& sobely_src,
                         const ClImage& cli_lf_mask);
// 255 for a cell in which three quarters of the blocks have the same direction, else 0.
void ocl_get_mask(const ClImage& max_dir_img, const ClImage& cli_lf_mask, ClImage& mask);

// 128 plus the grey levels by which the local warp is closer to the reference than the global one.
// The 8-bit table takes the warps to the reference's brightness.
void ocl_get_weight(const ClImage& local, const ClImage& global, const ClImage& ref,
                    const ClImage& lut, ClImage& weight);

}  // namespace qohdr

#pragma once

#include <opencv2/core.hpp>

#include "gpu/cl_image.h"

namespace qohdr {

// Collapses the half-float Laplacian pyramid `cli_pyr`, which has no empty entry, into its entry 0,
// and pulls its coarse levels back into the 8-bit range as far as the tuning allows. The faces in
// `face`, unless that is empty, get the reference's brightness.
//
// The other pyramids are 8-bit and Gaussian, and their entry k + 1 has the size of fused entry k:
// the darkest, the reference and the brightest exposure.
void oclMergeLaplacePyr_y_ll(const SharedImages& cli_pyr, const SharedImages& evm_pyr,
                             const SharedImages& ev0_pyr, const SharedImages& evp_pyr,
                             const cv::Mat& face);

}  // namespace qohdr

#pragma once

#include "gpu/cl_image.h"

namespace qohdr {

// Collapses the flash capture's half-float Laplacian pyramid, which has no empty entry, into its
// entry 0. It raises the finest detail a little, and pulls the coarse levels into the 8-bit range
// by range lines whose slope the finer levels' detail follows (CarriedGain).
void oclMergeLaplacePyr_y_flash(const SharedImages& cli_pyr);

}  // namespace qohdr

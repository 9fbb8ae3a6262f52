#pragma once

#include "gpu/cl_image.h"

namespace qohdr {

// Collapses the flash capture's half-float Laplacian pyramid, which has no empty entry, into its
// entry 0. It raises the finest detail a little, and pulls the coarse levels into the 8-bit range
// by range lines whose slope the finer levels' detail follows (CarriedGain). `bases`, if given,
// holds for every level but the coarsest the level that its detail stood on in the blend; the
// collapse then brings the shadows to them (oclPyrUp_mad_to_base), with the range lines of the
// collapse without them.
void oclMergeLaplacePyr_y_flash(const SharedImages& cli_pyr, const SharedImages& bases = {});

}  // namespace qohdr

#pragma once

#include "fusion/collapse/merge_type.h"
#include "gpu/cl_image.h"
#include "support/tuning.h"

namespace qohdr {

// The person in a selfie, around whom halos are removed.
struct SelfiePortrait {
  ClImage mask;             // 0 to 255, of any size; empty without a face
  SharedImage dark_weight;  // the dark frame's half-float weight map
};

// Collapses the half-float Laplacian pyramid `cli_pyr`, which has no empty entry, into its entry 0.
// It fits the coarse levels into the 8-bit range as far as the tuning section `selfie` allows, by
// range lines whose slope the finer levels' detail follows (CarriedGain), and restores their light
// sources from the dark frame, whose 8-bit Gaussian pyramid `pyr_evm` has the same level sizes. Any
// `mode` but FRONT_CAMERA throws. `ev0_expo_area` is only logged.
void oclMergeLaplacePyr_y_blend_selfie(const SharedImages& cli_pyr, MergeType mode,
                                       const SharedImages& pyr_evm, const SelfiePortrait& portrait,
                                       float ev0_expo_area, const Tuning& selfie);

}  // namespace qohdr

// Mixes one frame's 8-bit level into a half-float level of the fused luma of the same size:
// dst = (1 - w) * dst + w * frame, where w is the table's entry for the frame's level.
#pragma once

#include "gpu/cl_image.h"

namespace qohdr {

// No capture calls this; its tests do.
void ocl_mix_evm(ClImage& dst, const ClImage& evm, const ClImage& lut);

// w is scaled by an 8-bit mask, of which 255 is all. An empty mask does not hold the mix back.
void ocl_mix_evm_mask(ClImage& dst, const ClImage& evm, const ClImage& lut, const ClImage& mask);

// w is scaled by a half-float map from 0 to 1.
// No capture calls this; only the bokeh collapse with a face, which its tests run, does.
void ocl_mix_ev0(ClImage& dst, const ClImage& ev0, const ClImage& lut, const ClImage& cli_weight);

// w is scaled by `lut2` at the fused level.
// No capture calls this; its tests do.
void ocl_mix_ev0_new(ClImage& dst, const ClImage& ev0, const ClImage& lut1, const ClImage& lut2);

// The same mixes where the frame is the reference and the mask a face.
inline constexpr auto& ocl_mix_ev0_F4 = ocl_mix_evm;
inline constexpr auto& ocl_mix_ev0_face = ocl_mix_evm_mask;
inline constexpr auto& ocl_mix_ev0_new_v2 = ocl_mix_ev0;

}  // namespace qohdr

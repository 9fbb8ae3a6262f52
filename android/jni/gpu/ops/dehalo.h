// A single dark frame has no halos, so it shows what the fused highlights should look like. These
// steps correct the 8-bit `fused` in place. All images have one size; `dark_mask` runs from 0, no
// correction, to 255. `b` is the fused level of the highlights; the tables are half float.
#pragma once

#include "gpu/cl_image.h"

namespace qohdr {

// ---- `aligned` is the dark frame, shifted so that its highlights are at `b`. It replaces the
// fused luma from that level up, and below it as far as `lut` says. ----

void ocl_dehalo1(ClImage& fused, const ClImage& aligned, const ClImage& lut,
                 const ClImage& dark_mask, float b);

// Only as far as the half-float weight map `weim` says.
// No capture calls this; only oclMergeLaplacePyr_y_blend_Q8, which its tests run, does.
void ocl_dehalo_body(ClImage& fused, const ClImage& aligned, const ClImage& lut,
                     const ClImage& dark_mask, const ClImage& weim, float b);

// Only outside the portrait `mask`, which is 8-bit and of any size. Where the 8-bit `light` is
// given, the share is read from its level instead of from the two images' lower one.
void ocl_dehalo_front(ClImage& fused, const ClImage& aligned, const ClImage& lut,
                      const ClImage& mask, float b, const ClImage* light = nullptr);

// ---- `lut` is the 8-bit curve from the fused levels to those of the unshifted `dark` frame. What
// the fusion has added locally is taken back in the three bands `lut0` to `lut2`. ----

void ocl_dehalo2(const ClImage& dark, ClImage& fused, const ClImage& lut, const ClImage& lut0,
                 const ClImage& lut1, const ClImage& lut2, const ClImage& dark_mask);

// And everywhere above the fused level `b`.
void ocl_dehalo3(const ClImage& dark, ClImage& fused, const ClImage& lut, const ClImage& lut0,
                 const ClImage& lut1, const ClImage& lut2, const ClImage& dark_mask, float b);

}  // namespace qohdr

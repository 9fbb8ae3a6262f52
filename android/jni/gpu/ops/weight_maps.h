// Weight maps: how much each frame counts at each position. Every function returns new half-float
// maps that sum to 1.
//
// `srcs` is the frames' 8-bit luma, darkest first, and `luts` their half-float tables of weight by
// level. Masks are 8-bit and of any size: 255 trusts a frame fully and 0 not at all. A frame whose
// mask is null, or beyond the end of the list, is trusted. A portrait mask runs from 0 to 255 and
// may be empty. With a `step` (a power of two) the maps have the size of that pyramid level.
#pragma once

#include "gpu/cl_image.h"
#include "gpu/ops/frame_lists.h"

namespace qohdr {

SharedImages oclGetWeight_2s_mask(const SharedImages& srcs, const SharedImages& masks,
                                  const Tables& luts);

// Three frames. Where their chroma planes are given, a frame gains weight by its colourfulness.
SharedImages oclGetWeight_3s_mask(const SharedImages& srcs, const SharedImages& masks,
                                  const Tables& luts, const SharedImages& srcs_uv);

// Inside the portrait the last frame, the front camera's reference, is preferred.
SharedImages oclGetWeight_3s_mask_step(const SharedImages& srcs, const SharedImages& masks,
                                       const ClImage& portrait_mask, const Tables& luts,
                                       const SharedImages& srcs_uv, int step);

// The same for thumbnails of the frames, beside their full chroma planes.
inline constexpr auto& oclGetWeight_3s_small_mask = oclGetWeight_3s_mask;

// From level 3 of the three frames' pyramids.
SharedImages oclGetWeight_3s_ll(const std::vector<SharedImages>& pyramids, const Tables& luts,
                                const SharedImages& srcs_uv);

// The first three of `srcs` and, as the fourth frame, the unmasked `src_new`.
SharedImages oclGetWeight_4s_mask(const SharedImages& srcs, const SharedImage& src_new,
                                  const SharedImages& masks, const Tables& luts);

// Four frames, which take the tables in the order of their brightness at each position. Inside the
// portrait frame 2, the reference, is preferred.
SharedImages oclGetWeight_4s_mask_sort(const SharedImages& srcs, const ClImage& portrait_mask,
                                       const SharedImages& masks, const Tables& luts, int step);

// ---- The second phase blends the first one's fused luma, 8-bit or half float, with the reference.
// `lut` says at which levels the reference may take part; `lut1` rates the exposure of both. ----

struct SecondPhaseWeights {
  SharedImage ev0;
  SharedImage fused;
};

// The reference is held back by `weight_mask`, and by the factor `decay_non_portrait` where the
// portrait mask is below `seg_thre`. With `indoor_phase_fusion` the fused luma counts as well
// exposed wherever it has pulled the reference down.
SecondPhaseWeights oclGetWeight_2s_Q4V(const ClImage& fused, const ClImage& ev0, const ClImage& lut,
                                       const ClImage& lut1, const ClImage& portrait_mask,
                                       const ClImage& weight_mask, bool indoor_phase_fusion,
                                       float decay_non_portrait, float seg_thre, int step);

// The same without a weight mask.
// No capture calls this; only the flash second phase, which its tests run, does.
SecondPhaseWeights oclGetWeight_2s_Q8DXO_flash(const ClImage& fused, const ClImage& ev0,
                                               const ClImage& lut, const ClImage& lut1,
                                               const ClImage& portrait_mask,
                                               bool indoor_phase_fusion, float decay_non_portrait,
                                               float seg_thre, int step);

// At full size. `portrait_enhance` prefers the reference inside the portrait, and `decay_weight` is
// the factor on its weight outside.
SecondPhaseWeights oclGetWeight_2s_selfie(const ClImage& fused, const ClImage& ev0,
                                          const ClImage& lut, const ClImage& lut1,
                                          const ClImage& portrait_mask, bool portrait_enhance,
                                          float decay_weight);

}  // namespace qohdr

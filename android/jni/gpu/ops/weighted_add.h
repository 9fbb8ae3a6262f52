// One level of a fused Laplacian pyramid, straight from the frames' Gaussian pyramids: each frame's
// detail at level `layer` is weighted, and their normalised sum goes to the half-float `cli_ret`.
// At the coarsest level, the one before the pyramids' empty entry, every function blends the levels
// themselves by the tables alone.
//
// `pyrs` holds an 8-bit pyramid for each frame, darkest first, and `luts` a half-float table of
// weight by level for each. A mask has the level's size and holds back the darkest frame; an empty
// one trusts it. `scale` is the factor on the detail of the last frame, whose noise was lifted with
// it. `weights` holds a pyramid of half-float maps for each frame, which starts at the level
// `uplayer_para` and stands in for the tables and masks. A `base`, where one is given, receives
// the level that the detail stands on: the frames' next coarser levels, expanded, weighted alike.
#pragma once

#include "gpu/cl_image.h"
#include "gpu/ops/frame_lists.h"

namespace qohdr {

// ---- Three or four frames. ----

void ocl_Laplace_weighted_add_4s(int layer, const std::vector<SharedImages>& pyrs, ClImage& cli_ret,
                                 const Tables& luts, float scale, ClImage* base = nullptr);

// With `by_own_level` a frame's weight map counts only as far as the frame is well exposed at the
// level by its table: a map drawn at a finer level and blurred up lends a frame that shows a dark
// edge well its weight over the clipped sky beside it, and the frame's coarse levels carry its
// brightness there as a halo.
void ocl_Laplace_weighted_add_4s_uplayer(int layer, const std::vector<SharedImages>& pyrs,
                                         ClImage& cli_ret, const Tables& luts,
                                         const std::vector<SharedImages>& weights, int uplayer_para,
                                         float scale, bool by_own_level, ClImage* base = nullptr);

// With the mask pyramids of the darkest frame and, among four, of the second.
void ocl_Laplace_weighted_add_4s_2mask(int layer, const std::vector<SharedImages>& pyrs,
                                       const SharedImages& masks, const SharedImages& masks_1,
                                       ClImage& cli_ret, const Tables& luts, float scale,
                                       ClImage* base = nullptr);

// For `layer` 0 or 1: the full-size `ev6`, the last frame before it was lifted, takes that frame's
// place, and `masks` holds back all frames before the reference. Returns false, and does nothing,
// at any other level.
bool ocl_Laplace_weighted_add_4s_1mask_ev6(int layer, const std::vector<SharedImages>& pyrs,
                                           const SharedImage& ev6, const SharedImages& masks,
                                           ClImage& cli_ret, const Tables& luts, float scale,
                                           ClImage* base = nullptr);

// ---- Three frames. ----

// `decay_scale` is the factor on the detail of the darkest frame.
void ocl_Laplace_weighted_add_3s_1mask(int layer, const std::vector<SharedImages>& cli_src_ys,
                                       const ClImage& mask, ClImage& cli_ret, const Tables& luts,
                                       float scale, float decay_scale, ClImage* base = nullptr);

// With `by_own_level`, as ocl_Laplace_weighted_add_4s_uplayer.
void ocl_Laplace_weighted_add_3s_1mask_uplayer(int layer,
                                               const std::vector<SharedImages>& cli_src_ys,
                                               ClImage& cli_ret, const Tables& luts,
                                               const std::vector<SharedImages>& weights,
                                               int uplayer_para, float scale, bool by_own_level,
                                               ClImage* base = nullptr);

// The front camera's levels 0 and 1 (the coarsest level is blended as the others'). Frame 2 comes
// lifted by 1 / scale^2 and is weighed as it came, `reference_as_came` being its pyramid before the
// lift; where the lift clips it, its level and detail are read from that pyramid. Level 0 comes
// from the brightest frame that is not clipped: frame 2 takes the share `bottom_lut2`, frame 1
// the share `bottom_lut1` of the rest, and frame 0 what then remains. Level 1 weighs the three by
// `luts`. Beside a sky that frames 1 and 2 both near clipping, frame 2 is weighed by
// `reference_brightest`, at each of the two levels the lower of its brightest pixel nearby as it
// came and frame 1's, as far as that nears white (from kNearingFarWhite to kFarWhite).
void ocl_Laplace_weighted_add_3s_front(int layer, const std::vector<SharedImages>& cli_src_ys,
                                       const SharedImages& reference_as_came,
                                       const SharedImages& reference_brightest, ClImage& cli_ret,
                                       const Tables& luts, const ClImage& bottom_lut1,
                                       const ClImage& bottom_lut2, float scale);

// The front camera's levels from 2 on, weighed by `weights[k][layer - uplayer_para]`.
void ocl_Laplace_weighted_add_3s_front_uplayer(int layer,
                                               const std::vector<SharedImages>& cli_src_ys,
                                               ClImage& cli_ret, const Tables& luts,
                                               const std::vector<SharedImages>& weights,
                                               int uplayer_para, float scale);

// ---- The second phase. ----

// The reference, rated by `lut0`, and the first phase's 8-bit luma, rated by `lut1`. With
// `is_indoor_phase2` the latter counts as well exposed wherever it has pulled the reference down.
// `decay_weight` is the factor on the reference's detail.
void ocl_Laplace_weighted_add_2s(int layer, const SharedImages& pyr_ev0,
                                 const SharedImages& pyr_fused, ClImage& cli_ret,
                                 const ClImage& lut0, const ClImage& lut1, bool is_indoor_phase2,
                                 float decay_weight);

// ---- One frame at a time. ----

// cli_ret += scale * cli_weight * (cli_Y_up - expanded cli_Y_down), for 8-bit or half-float levels.
// `cli_Y_down` is the coarser one, and null below the coarsest level, which then counts whole.
void ocl_Laplace_mad(const SharedImage& cli_Y_down, const SharedImage& cli_Y_up,
                     const ClImage& cli_weight, ClImage& cli_ret, float scale);

// The same with the further factor lut[src_y].
void ocl_Laplace_mad_rbl(const SharedImage& cli_Y_down, const SharedImage& cli_Y_up,
                         const ClImage& src_y, const ClImage& lut, const ClImage& cli_weight,
                         ClImage& cli_ret, float scale);

// ocl_Laplace_mad_rbl, and then ocl_Laplace_mad of the same levels with `plain_weight`, with the
// detail expanded once; the sums come out as those of the two calls.
void ocl_Laplace_mad_rbl_and_mad(const SharedImage& cli_Y_down, const SharedImage& cli_Y_up,
                                 const ClImage& src_y, const ClImage& lut,
                                 const ClImage& cli_weight, const ClImage& plain_weight,
                                 ClImage& cli_ret, float scale);

// cli_dst += cli_src1 * cli_src2, for half-float or float chroma channels.
// No capture calls this; only the interface keeps it.
void ocl_mad_uv(const ClImage& cli_src1, const ClImage& cli_src2, ClImage& cli_dst);

}  // namespace qohdr

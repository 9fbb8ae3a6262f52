// The last step of the rear camera's fusions. The fused luma `ret_y` is half float and of half the
// frames' size; one pass expands it, adds the frames' finest detail, rolls off what passes black or
// white and writes the finished 8-bit luma over a full-size image that is no longer needed.
//
// `pyrs` holds levels 0 and 1 of each frame, darkest first, and `luts` a table of weight by level
// for each. `decay_para` is the factor on the detail of the last frame, and `boost_para` the one on
// all detail that stands out from noise.
#pragma once

#include "gpu/cl_image.h"
#include "gpu/ops/frame_lists.h"

namespace qohdr {

// Three or four frames, of which `cli_mask` holds back those before the reference, the last but
// one. It then receives the result. `laplace_scale` is a factor on all detail. With
// `brightest_nearby`, an 8-bit map of any size of the brightest frame's brightest pixels nearby,
// the detail's shadows beside a white are brought to the expanded `ret_y`, as
// oclPyrUp_mad_to_base() brings them to its expansion: the brighter frames, which give the shadows
// beside a white that they clip, show them deeper than the base that the darker frames gave, and
// would lay a dark outline along the edge.
void ocl_PyrUp_add_laplace(const ClImage& cli_dst_y, const std::vector<SharedImages>& pyrs,
                           ClImage& cli_mask, const Tables& luts, float decay_para,
                           float boost_para, float laplace_scale,
                           const ClImage* brightest_nearby = nullptr);

// `last_down` takes the place of the last frame, whose pyramid may be empty. `mask` holds back
// frame 0 and receives the result; among four frames `mask1`, which may be the same image, holds
// back frame 1.
// `brightest_nearby` as above.
void ocl_PyrUp_add_laplace_ev6(const ClImage& ret_y, const std::vector<SharedImages>& pyrs,
                               const SharedImage& last_down, ClImage& mask, const ClImage& mask1,
                               const Tables& luts, float decay_para, float boost_para,
                               const ClImage* brightest_nearby = nullptr);

// After the second phase: detail comes from the reference, rated by `lut0` and scaled by
// `decay_para`, and from the first phase's luma, rated by `lut1`, as in
// ocl_Laplace_weighted_add_2s(). The result keeps most of the first phase's distance from black and
// white. Where the second phase lifted a white whose texture the first phase kept up against white,
// the expanded `ret_y` comes down smoothly under that white so that its texture fits below it.
// `dst` may be level 0 of `pyr_fused`. `brightest_nearby` as above.
void ocl_PyrUp_add_laplace_2frame(const ClImage& ret_y, const SharedImages& pyr_fused,
                                  const SharedImages& pyr_ev0, ClImage& dst, const ClImage& lut0,
                                  const ClImage& lut1, bool is_fusion_indoor, float decay_para,
                                  float boost_para, const ClImage* brightest_nearby = nullptr);

// The low-light fusion's three frames. The two brighter ones, which bloom beside a light, count
// only as far as lut_lap[y1_dilate] says. Detail of the size of noise is scaled by `noise_gain`,
// and the brightest frame's detail by `bright_detail_gain` / 255, an 8-bit map of any size, if
// there is one. The result, as value * (1 + mul) + minus, is written over `y1_dilate`.
void ocl_PyrUp_add_laplace_ll(const ClImage& ret_y, const std::vector<SharedImages>& cli_src_ys,
                              ClImage& y1_dilate, const ClImage& lut_lap, const Tables& luts,
                              float decay_para, float boost_para, float mul, float minus,
                              float noise_gain = 1, const ClImage* bright_detail_gain = nullptr);

}  // namespace qohdr

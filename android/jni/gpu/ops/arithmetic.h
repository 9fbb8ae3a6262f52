// Arithmetic on whole GPU images of one size. A destination may be one of the sources.
// Results are computed in float; 8-bit ones are rounded and saturated.
#pragma once

#include "gpu/cl_image.h"

namespace qohdr {

// On half-float or CV_32FC1 images, all of one type.

// src1 + scale * src2 + plus. CV_32FC1 images get the plain sum.
void ocl_add(const ClImage& cli_src1, const ClImage& cli_src2, ClImage& cli_dst, float scale = 1,
             float plus = 0);
// src1 - src2.
void ocl_diff(const ClImage& cli_src1, const ClImage& cli_src2, ClImage& cli_dst);
void ocl_mul(const ClImage& cli_src1, const ClImage& cli_src2, ClImage& cli_dst);
// src1 / src2 as a gain: 1 where src2 is 0, and within the range of a half float.
void ocl_divide(const ClImage& cli_src1, const ClImage& cli_src2, ClImage& cli_dst);
// dst += scale * src1 * src2
void ocl_mad(const ClImage& cli_src1, const ClImage& cli_src2, ClImage& cli_dst, float scale = 1);
// src1 * src1_weight + src2 * (1 - src1_weight)
// No capture calls this; its tests do.
void ocl_mix(const ClImage& cli_src1, const ClImage& cli_src2, ClImage& cli_dst, float src1_weight);
// src1 * alpha + src2 * (1 - alpha)
void ocl_alpha_blending(const ClImage& cli_src1, const ClImage& cli_src2, const ClImage& cli_alpha,
                        ClImage& cli_dst);
// src * alpha + beta
void ocl_stretch_shift(const ClImage& cli_src, ClImage& cli_dst, float alpha, float beta);

// On half-float images.

// src1 + scale * src2
// No capture calls this; its tests do.
void ocl_add1(const ClImage& cli_src1, const ClImage& cli_src2, ClImage& cli_dst, float scale);
// src * gain - minus, but where that would lift `top` above white, values from `knee` up bend
// smoothly towards it instead, keeping their order: `top`, white unless the source reaches
// beyond it, comes out white. A source below a positive `toe` falls in proportion to black from
// where the line takes the toe, so that the offset does not take the darkest tones to black.
void ocl_gain_with_shoulder(const ClImage& cli_src, ClImage& cli_dst, float gain, float minus,
                            float knee, float top = 255, float toe = 0);
// What ocl_gain_with_shoulder() makes of one value.
float gain_with_shoulder(float value, float gain, float minus, float knee, float top = 255,
                         float toe = 0);
// The shoulder of ocl_gain_with_shoulder() without gain or offset, in place, but towards each
// pixel's own top: `top`, a half-float map of any size stretched over `level`, or the pixel's
// level where that is higher. A pixel whose top is within white keeps its level.
void ocl_shoulder_to_map(ClImage& level, const ClImage& top, float knee);
// src1 + lut[src1] * (scale * src2 + plus), with a half-float table.
void ocl_add_new(const ClImage& cli_src1, const ClImage& cli_src2, ClImage& cli_dst,
                 const ClImage& lut, float scale, float plus);
// Lifts `level` by `map`, a half-float map of any size stretched over it, but a value v by no
// less than least[v] and no more than most[v], both half-float tables.
void ocl_lift_by_map_within_tables(ClImage& level, const ClImage& map, const ClImage& least,
                                   const ClImage& most);
// ocl_alpha_blending() with an 8-bit alpha, in which 255 stands for 1.
void ocl_alpha8u_blending(const ClImage& cli_src1, const ClImage& cli_src2,
                          const ClImage& cli_alpha_8u, ClImage& cli_dst);
// src -= minus, where the second image is 8-bit.
// No capture calls this; its tests do.
void ocl_minus(ClImage& cli_src, const ClImage& cli_minus);
// left = min(left, right), likewise.
void ocl_minimum(ClImage& cli_left, const ClImage& cli_right);
// level = max(level, floor[min(first, second)]) on a half-float level, where the two 8-bit images
// are pictures of the same scene and `floor` a half-float table of their levels.
void ocl_hold_above_darker(ClImage& level, const ClImage& first, const ClImage& second,
                           const ClImage& floor);
// Where the darkest frame holds the light, the rise of `level` above `around` (a CV_32FC1 map of
// any size, stretched over the image), and above the knee, bent so that it stays under the ceiling:
// see kernel_bend_rise_under. `darkest` is a CV_8UC1 image of the level's size.
struct RiseBend {
  float knee;
  float ceiling;
  float held_from;   // the darkest frame's level up to which it wholly holds the light
  float held_to;     // and from which it holds none
  float unbent = 0;  // the share of the room under the ceiling that the rise takes unbent
};
void ocl_bend_rise_under(ClImage& level, const ClImage& around, const ClImage& darkest,
                         const RiseBend& bend);
// neg_site = min(src, 0) and pos_site = max(src, 0)
// No capture calls this; its tests do.
void ocl_calc_neg_and_pos(const ClImage& src, ClImage& neg_site, ClImage& pos_site);

// On CV_8UC1 images.

// dst = src + plus and dst = src - minus. The destination comes first.
void ocl_8U_add(ClImage& cli_dst, const ClImage& cli_src, uchar plus);
void ocl_8U_minus(ClImage& cli_dst, const ClImage& cli_src, uchar minus);
// No capture calls this; its tests do.
void ocl_diff_8u_plus128(const ClImage& cli_src1, const ClImage& cli_src2, ClImage& cli_dst);
// No capture calls this; only the detail stages, which their tests run, do.
void ocl_add_8u_minus128(const ClImage& cli_src1, const ClImage& cli_src2, ClImage& cli_dst);
// No capture calls this; its tests do.
void ocl_mul_8u_divide255(const ClImage& cli_src1, const ClImage& cli_src2, ClImage& cli_dst);

}  // namespace qohdr

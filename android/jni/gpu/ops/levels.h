// Clamps, gains, curves and look-up tables: each pixel by its own value. A destination has the
// size of its source and may be the source.
#pragma once

#include "gpu/cl_image.h"

namespace qohdr {

// Limits a CV_8UC1, half-float or CV_32FC1 image to thre1..thre2.
void ocl_clamp(const ClImage& src, ClImage& dst, float thre1, float thre2);
void ocl_clamp_8U(const ClImage& src, ClImage& dst, float thre1, float thre2);
// 8-bit values above beta bend towards the limit beta + lamda.
// No capture calls this; its tests do.
void ocl_soft_clamp(const ClImage& src, ClImage& dst, float beta, float lamda);

// (src - minus) * scale, limited to 0..255, on CV_8UC1 or half-float images.
void ocl_scale_sat(const ClImage& src, ClImage& dst, float scale, uchar minus = 0);
// Scales the channels of a CV_8UC2 chroma plane about 128.
void ocl_scale_uv_sat(const ClImage& src_UV, ClImage& dst, float scale_u, float scale_v);

// Three straight segments, which need not meet. The thresholds belong to the middle one.
struct ThreeSegments {
  float slope1, right1;  // below threshold1: its slope, and its value at threshold1
  float left2, right2;   // between the thresholds: its values at them
  float left3, slope3;   // above threshold2: its value there, and its slope
  float threshold1, threshold2;
};
// On half-float images.
// No capture calls this; only the piecewise-linear lifts, which their tests run, do.
void ocl_piecewise_linear_3(const ClImage& src, ClImage& dst, const ThreeSegments& curve);

// dst = lut[src], all CV_8UC1.
void ocl_LUT_8UC1(const ClImage& cl_src, const ClImage& cl_lut, ClImage& cl_dst);
// The same in place. A CV_8UC1 table serves every channel, a CV_8UC3 table one channel each.
// No capture calls this; its tests do.
void ocl_LUT(ClImage& img, const ClImage& lut);
// Through a half-float table into a half-float image. A half-float source is interpolated between
// entries; an 8-bit one needs no such thing.
void ocl_LUT_half(const ClImage& cli_src, ClImage& cli_dst_half, const ClImage& cli_lut);

}  // namespace qohdr

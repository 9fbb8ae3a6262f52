// BT.601 conversions between three-byte pixels and semi-planar frames, in fixed point. Whole blocks
// of 16 columns use coarser factors than the columns that remain, and may be a level or two off.
#pragma once

#include "depurple/utils/planes.h"

namespace QoDeBlur {

// To full range, with the mean colour of each 2x2 block. A last odd row or column gets no chroma.
void rgb2yuv_neon(Yuv420sp nv21, const uint8_t* rgb, cv::Size size);
void rgb2nv12_neon(Yuv420sp nv12, const uint8_t* rgb, cv::Size size);
void rgb2nv12_stride_neon(Yuv420sp nv12, ConstBytes rgb, cv::Size size);

// From video range. A last odd column has a pair of its own if the chroma's stride leaves room for
// one. The first runs on several cores and leaves out a last odd row; the second needs a chroma row
// for it.
void yuv2rgb_neon(ConstYuv420sp nv21, uint8_t* rgb, cv::Size size);
void nv21_to_bgr_neon(ConstYuv420sp nv21, uint8_t* bgr, cv::Size size);

// From full range. A last odd row or column takes the chroma of the block before it.
void nv12_to_rgb_neon(ConstYuv420sp nv12, uint8_t* rgb, cv::Size size);
void nv12_to_rgb_stride_neon(ConstYuv420sp nv12, Bytes rgb, cv::Size size);

}  // namespace QoDeBlur

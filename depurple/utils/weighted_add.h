// Blends of two 8-bit planes, with weights in 256ths. `dst` may be either source.
#pragma once

#include "depurple/utils/planes.h"

namespace QoDeBlur {

// (src0 w0 + src1 w1) >> 8. Weights should sum to no more than 257: beyond that, whole blocks of 8
// columns wrap around, and the columns that remain saturate.
void weighted_add_neon(Bytes dst, ConstBytes src0, ConstBytes src1, ConstBytes w0, ConstBytes w1,
                       cv::Size size);
// For weight planes of `height_w` rows. Rows that have no weights are not written.
void weighted_add_strided_neon(Bytes dst, ConstBytes src0, ConstBytes src1, ConstBytes w0,
                               ConstBytes w1, cv::Size size, int height_w);
// With the same two weights everywhere.
void chess_weighted_add_neon(Bytes dst, ConstBytes src0, ConstBytes src1, uint8_t w0, uint8_t w1,
                             cv::Size size);

// Where src0 is darker, the blend with `weight` and 255 - `weight`; elsewhere src1.
void darken_merge(Bytes dst, ConstBytes src0, ConstBytes src1, uint8_t weight, cv::Size size);

}  // namespace QoDeBlur

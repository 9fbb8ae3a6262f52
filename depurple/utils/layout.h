// Samples moved between layouts, without colour arithmetic. A 4:4:4 pixel is three bytes: its luma,
// then its chroma pair in the frame's own order.
#pragma once

#include "depurple/utils/planes.h"

namespace QoDeBlur {

// A last odd row or column takes the chroma of the block before it.
void yuv420sp_to_yuv444(ConstYuv420sp src, uint8_t* dst, cv::Size size);
void yuv420sp_to_yuv444_stride(ConstYuv420sp src, Bytes dst, cv::Size size);
// For a frame whose last odd row has a chroma row of its own.
void yuv420sp_to_yuv444_even(ConstYuv420sp src, Bytes dst, cv::Size size);

// Chroma is the mean of each whole 2x2 block, rounded down.
void yuv444_to_yuv420sp(Yuv420sp dst, const uint8_t* src, cv::Size size);
void yuv444_to_yuv420sp_stride(Yuv420sp dst, ConstBytes src, cv::Size size);

// Chroma is that of each block's lower left pixel. A last odd row gets a chroma row of its own, a
// last odd column nothing. In the first form the frame has no padding, and the source's rows are
// `src_width` pixels long.
void yuv444_to_yuv420sp_nearest(uint8_t* luma, uint8_t* chroma, const uint8_t* src, cv::Size size,
                                int src_width);
void yuv444_to_yuv420sp_nearest_stride(Yuv420sp dst, ConstBytes src, cv::Size size);

// Between planes of one and two channels and an image of three, bit for bit.
void merge_c1c2_f32(Plane<const float> src1, Plane<const float> src2, Plane<float> dst3,
                    cv::Size size);
void split_c1c2_f32(Plane<float> dst1, Plane<float> dst2, Plane<const float> src3, cv::Size size);

}  // namespace QoDeBlur

// Planar frames in one buffer without padding: luma, then two chroma planes. In 4:2:0 those have
// one sample for each whole 2x2 block, and lie a quarter of the luma's size apart. A last odd row
// or column takes the chroma of the block before it, or grey if there is none.
#pragma once

#include "depurple/utils/planes.h"

namespace QoDeBlur {

// Full-range BT.601, with the V plane first. False for a null pointer or an empty size.
bool yuv420p2bgr(const uint8_t* yv12, uint8_t* bgr, cv::Size size);

// Chroma is repeated on the way up, and taken from each block's first pixel on the way down.
void yuv420p2yuv444p(const uint8_t* src, uint8_t* dst, cv::Size size);
void yuv444p2yuv420p(const uint8_t* src, uint8_t* dst, cv::Size size);

}  // namespace QoDeBlur

// Scaling, turning and padding to whole blocks.
#pragma once

#include "depurple/utils/planes.h"

namespace QoDeBlur {

// Bilinear luma, nearest chroma. `dst` gets both planes without padding, with the bytes of each
// pair swapped unless `keep_chroma_order`. False for a source below 2 x 2 or an empty destination.
bool resizeYuv420sp(ConstYuv420sp src, cv::Size src_size, uint8_t* dst, cv::Size dst_size,
                    bool keep_chroma_order);

// Clockwise, for images without padding that do not overlap. `size` is the source's. Nothing is
// done unless `channels` is 1 or 3.
void rotate90(const uint8_t* src, uint8_t* dst, cv::Size size, int channels);
void rotate180(const uint8_t* src, uint8_t* dst, cv::Size size, int channels);
void rotate270(const uint8_t* src, uint8_t* dst, cv::Size size, int channels);

// What the fewest blocks cover that reach over `origin`, when they are `block_length` long and
// start `step` apart. A side that cannot be covered is left as it was.
void getAlignedSize(cv::Size origin, cv::Size& aligned, int step, int block_length);

}  // namespace QoDeBlur

// Small neighbourhood filters. The destination is another image of the size and type of the source.
// Each treats the edge as its counterpart in OpenCV does.
#pragma once

#include "gpu/cl_image.h"

namespace qohdr {

// CV_8UC1, CV_16SC1 or half float.
void ocl_boxBlur3(const ClImage& cli_src, ClImage& cli_dst);
// CV_8UC1.
void ocl_gaussianBlur3(const ClImage& cli_src, ClImage& cli_dst);
// No capture calls this; its tests do.
void ocl_boxBlur5(const ClImage& cli_src, ClImage& cli_dst);
// CV_8UC2, whose edge repeats.
// No capture calls this; its tests do.
void ocl_boxblurUV_3x3(const ClImage& src_uv, ClImage& dst_uv);

// CV_8UC1, half float, or a CV_32FC2 flow field channel by channel.
void ocl_median_blur3(const ClImage& cli_src, ClImage& cli_dst);
// CV_8UC1 or half float.
void ocl_max_filter3(const ClImage& cli_src, ClImage& cli_dst);
// The maximum over `window` x `window` pixels (odd, at least 3), as `window` / 2 of the above, into
// a new image.
SharedImage ocl_max_filter(const ClImage& cli_src, int window);
// The maximum over 7 x 7 pixels.
SharedImage ocl_max_filter7(const ClImage& cli_src);
// CV_8UC1, into a new image: each pixel raised towards the brightest within 7 x 7 pixels, the
// more as that one nears white (not at all up to `from` grey levels, fully from `to` on).
SharedImage ocl_toward_bright_nearby(const ClImage& cli_src, float from, float to);
// The same, raised towards `brightest` instead, of its size and type.
SharedImage ocl_toward_bright(const ClImage& cli_src, const ClImage& brightest, float from,
                              float to);
// CV_8UC1, into a new image: the lower of `a`'s and `b`'s brightest pixels within `reach` pixels
// (at least 1) across and down, which is bright only where both images are bright nearby.
SharedImage ocl_brightest_nearby_in_both(const ClImage& a, const ClImage& b, int reach);
// Beside a sky so far over white that a darker frame nears clipping it too, a blend raises the
// reference towards the above, the more as it nears white: not at all up to kNearingFarWhite grey
// levels, fully from kFarWhite on. The bokeh and the front camera's blends share the pair.
inline constexpr float kNearingFarWhite = 240, kFarWhite = 250;
// They find such a sky within this many pixels of a 2048 x 1536 frame at full size, half as many at
// the next level: a cable before it is some 7 pixels wide.
inline constexpr int kFarWhiteReach = 4;

// The unscaled 3x3 Sobel responses of a CV_8UC1 image, as CV_16SC1.
void ocl_spatial_gradient(const ClImage& src, ClImage& sobelX, ClImage& sobelY);

}  // namespace qohdr

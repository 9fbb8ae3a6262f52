// Block means of 8-bit images, and block maxima of half-float ones. Rows and columns that the
// destination of a block mean does not cover are ignored.
#pragma once

#include "gpu/cl_image.h"

namespace qohdr {

void ocl_binning_8UC1_by4(const ClImage& src, ClImage& dst);
void ocl_binning_8UC1_by8(const ClImage& src, ClImage& dst);
// No capture calls these; their tests do.
void ocl_binning_8UC2_by4(const ClImage& src, ClImage& dst);
void ocl_binning_8UC2_by8(const ClImage& src, ClImage& dst);

// The largest value of each 8x8 block of a half-float image, in one of (size + 7) / 8: the last
// blocks take what lies inside the image.
void ocl_block_max_by8(const ClImage& src, ClImage& dst);

// An NV12 frame into a smaller one.
void ocl_binning_yuv_by_4(const ClImage& y, const ClImage& uv, ClImage& res_y, ClImage& res_uv);
void ocl_binning_yuv_by_8(const ClImage& y, const ClImage& uv, ClImage& res_y, ClImage& res_uv);

// An NV12 frame into a smaller CV_8UC3 image.
void ocl_binning_yuv_by4_bgr(const ClImage& src_y, const ClImage& src_uv, ClImage& dst_bgr);
// No capture calls this; its tests do.
void ocl_binning_yuv_by2_bgr(const ClImage& src_y, const ClImage& src_uv, ClImage& dst_bgr);

// CV_8UC1 by 2. The destination's size may be rounded up, and the source's edge then repeats.
void ocl_downsample2_8u(const ClImage& src, ClImage& dst);

}  // namespace qohdr

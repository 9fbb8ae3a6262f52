// Moving pixels about without changing them: channels, borders and windows.
#pragma once

#include "gpu/cl_image.h"

namespace qohdr {

// Between a CV_8UC2 or CV_32FC2 image and two planes of its size and depth.
// No capture calls the second; only ocl_uv_merge_8UC2, which its tests run, does.
void ocl_splitUV(const ClImage& cli_uv, ClImage& cli_u, ClImage& cli_v);
void ocl_mergeUV(const ClImage& cli_u, const ClImage& cli_v, ClImage& cli_uv);
// The same for CV_8UC2 alone.
// No capture calls these; only the interface keeps them.
void ocl_uv_split(const ClImage& uv, ClImage& u, ClImage& v);
void ocl_uv_merge_8UC2(const ClImage& u, const ClImage& v, ClImage& uv);

// Surrounds a CV_8UC1 image with copies of its edge.
void ocl_copy_border_8u(const ClImage& src, ClImage& dst, int border_size);
// cv::copyMakeBorder() on all four sides. It runs on the host, and so waits for the queue.
// No capture calls this; only denoise_sigle_layer_8u, which its tests run, does.
void oclCopyMakeBorder(const ClImage& cli_src, ClImage& cli_dst, int border_size, int border_type);
// Copies the window of dst's size that starts `offset` pixels from the top and from the left.
// No capture calls this; only denoise_sigle_layer_8u, which its tests run, does.
void ocl_copy_rect(const ClImage& src, ClImage& dst, int offset);

}  // namespace qohdr

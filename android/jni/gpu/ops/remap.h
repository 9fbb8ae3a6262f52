// Warps by a flow.
//
// `flow` is CV_32FC2 with one vector per tile of `patch_size` pixels of the destination, a multiple
// of 8. Its unit is an eighth of a tile, so one flow serves luma (16) and chroma (8). A destination
// pixel p shows the source at p + flow(p). Source and destination are different images.
#pragma once

#include "gpu/cl_image.h"

namespace qohdr {

// No capture calls these; their tests do.
void ocl_remap_y(const ClImage& y_src, ClImage& y_dst, const ClImage& flow, int patch_size);
void ocl_remap_uv(const ClImage& uv_src, ClImage& uv_dst, const ClImage& flow, int patch_size);

// The destination is a window of any size that begins at `offset` in the source.
void ocl_remap_y_crop(const ClImage& y_src, ClImage& y_dst, const ClImage& flow, int patch_size,
                      cv::Point offset);
void ocl_remap_uv_crop(const ClImage& uv_src, ClImage& uv_dst, const ClImage& flow, int patch_size,
                       cv::Point offset);

}  // namespace qohdr

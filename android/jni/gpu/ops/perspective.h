// Perspective warps of an NV12 frame into another of its size.
#pragma once

#include "gpu/cl_image.h"
#include "gpu/image2d.h"

namespace qohdr {

// `dst_to_src` takes a luma pixel of the destination to its place in the source. Sampling is
// bilinear, and beyond the source its edge repeats.
void oclTrans(const ClImage& src_y, const ClImage& src_uv, ClImage& dst_y, ClImage& dst_uv,
              const cv::Matx33f& dst_to_src);

// The same through the GPU's sampler. On CPU cores it is twenty times as slow.
// No capture calls this; its tests do.
void oclTrans_im2d(const Image2d& src_y, const Image2d& src_uv, ClImage& dst_y, ClImage& dst_uv,
                   const cv::Matx33f& dst_to_src);

}  // namespace qohdr

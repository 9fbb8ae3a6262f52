// Moves a frame by a level-1 flow on the CPU, in whole pixels per block (see block_remap.h).
// The destination exists, has the source's size and shares no pixels with it.
#pragma once

#include <opencv2/core.hpp>

#include "align/flow/flow.h"
#include "align/yuv_planes.h"

namespace qohdr {

void remap_Y_neon(const cv::Mat& src_Y, cv::Mat& dst_Y, const Flow& flow);

void remap_yuv_mats_by_flow_neon(const YuvPlanes& src, YuvPlanes dst, const Flow& flow);

// Into a frame buffer: the packed luma plane, then the packed chroma plane.
// No capture calls this; only local_align_equal_light_cpu, which its tests run, does.
void remap_yuv_buffer_by_flow_neon(const YuvPlanes& src, cv::Mat& dst_frame, const Flow& flow);

// Into new planes.
YuvPlanes remapped(const YuvPlanes& src, const Flow& flow);

}  // namespace qohdr

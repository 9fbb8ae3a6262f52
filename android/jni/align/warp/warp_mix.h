// Chooses, region by region, between a frame's warp by a homography and its warp by a flow.
//
// A homography never tears the picture, so it is preferred. The flow wins only in larger regions
// where it comes clearly closer to the reference. Scores are CV_8UC1 maps of a reduced size: 128
// plus the grey levels by which the local warp is closer than the global one.
#pragma once

#include <opencv2/core.hpp>

#include "align/exposures.h"
#include "align/warp/gpu_planes.h"

namespace qohdr {

// The share of the global warp, with soft edges. Regions of up to `max_speck` cells do not count.
cv::Mat global_warp_weight(const cv::Mat& score, int max_speck);

// Mixes `global` into `local`, and waits for the GPU.
void mix_warps(GpuPlanes global, GpuPlanes local, const cv::Mat& global_weight);

// All of the above, by the luma at an eighth of its size. `curve` gives the warps the reference's
// brightness.
void mix_global_and_local(GpuPlanes global, GpuPlanes local, const BinnedLuma& reference,
                          const cv::Mat& curve);

}  // namespace qohdr

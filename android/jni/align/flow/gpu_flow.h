// The flow of flow.h on the GPU. These functions only queue work. A flow image is CV_32FC2, with
// one vector per patch; the records' images go back to the pool with the records, so
// gpu_release_pyramid is simply the end of a workspace.
#pragma once

#include <opencv2/core.hpp>
#include <vector>

#include "align/flow/flow.h"
#include "gpu/cl_image.h"
#include "gpu/ops/optical_flow.h"

namespace qohdr {

// The usual way to a flow: from two luma planes of one size and brightness to the level-1 flow,
// cleaned by gpu_flow_median_blur3. It is zero for images too small to be searched.
ClImage gpu_flow_at_level1(const ClImage& reference, const ClImage& frame, const DIS_PARA& para);

// In both records, `levels` is indexed by level. Level 0 is empty, and only the levels that are
// searched hold more than `img`.

// The reference's side. Its working images have the finest level's grid and serve all levels.
struct GpuFlowWorkspace {
  struct Level {
    ClImage img;
    ClImage Ix, Iy;
  };
  std::vector<Level> levels;
  GpuStructureTensor tensor;
  ClImage tmp;
  ClImage patch_mean, patch_weight;
};

// The frame's side.
struct GpuFlowPyramids {
  struct Level {
    ClImage img;
    ClImage img_ext;  // with a replicated border
    ClImage flow;
  };
  std::vector<Level> levels;
};

// These and the functions below need 1 <= finest_level <= coarsest_level.
GpuFlowWorkspace alloc_gradient_cli_pyramid(cv::Size image, const DIS_PARA& para);
GpuFlowPyramids alloc_image_cli_pyramid(cv::Size image, const DIS_PARA& para);

GpuFlowWorkspace gpu_build_gradient_pyramid(const ClImage& luma, const DIS_PARA& para);
GpuFlowPyramids gpu_build_image_pyramid(const ClImage& luma, const DIS_PARA& para);

// Leaves the result in the `flow` of the frame's finest level.
void gpu_dis_flow_multilevel(GpuFlowWorkspace& reference, GpuFlowPyramids& frame,
                             const DIS_PARA& para);

// A median, then smoothing that stops at edges of the image and of the flow.
void gpu_refine_flow_level(ClImage& flow, const ClImage& patch_mean, const ClImage& patch_weight,
                           int level);

// Three 3x3 medians, in place.
void gpu_flow_median_blur3(ClImage& flow);

// One cell per level-1 patch of `luma`: not 0 where all edges run in one direction. Along such
// edges the search cannot tell how far anything has moved. Waits for its result.
cv::Mat gpu_build_direction_mask(const cv::Mat& luma);

}  // namespace qohdr

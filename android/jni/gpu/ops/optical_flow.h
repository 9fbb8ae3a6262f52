// The steps of a dense inverse search for optical flow, on one level of a luma pyramid.
//
// Patches of 8x8 pixels lie every `patch_step` pixels. A flow is CV_32FC2 with one vector per
// patch. The other per-patch images may be larger than the grid, whose rows are then packed at
// their start.
#pragma once

#include "gpu/cl_image.h"

namespace qohdr {

// Per patch, the sums of the gradients' products and of the gradients.
struct GpuStructureTensor {
  explicit GpuStructureTensor(cv::Size grid)
      : I0xx(grid, CV_32FC1),
        I0yy(grid, CV_32FC1),
        I0xy(grid, CV_32FC1),
        I0xs(grid, CV_32FC1),
        I0ys(grid, CV_32FC1) {}

  ClImage I0xx, I0yy, I0xy, I0xs, I0ys;
};

void ocl_precomputeStructureTensor(GpuStructureTensor& tensor, const ClImage& I0x,
                                   const ClImage& I0y, int patch_step);

// Per patch its mean (CV_8UC1), and a weight (CV_32FC1) that is 1 up to a variance of `var_thre`
// and falls from there: the flatter a patch, the less its own vector is worth.
void ocl_computePatchVariable(const ClImage& src, ClImage& patch_mean, ClImage& patch_weight,
                              int patch_step, float var_thre);

struct PatchSearchImages {
  const ClImage& I0;  // the reference
  const ClImage& I1;  // the image searched: I0's size and a border of 8 pixels or more all round
  const ClImage& I0x;
  const ClImage& I0y;
  const GpuStructureTensor& tensor;
};

// One sweep: each patch takes the best of its own vector and those of the neighbours before it
// (fwd) or after it (bwd), then refines that in up to `num_iter` Gauss-Newton steps. `tmp` is a
// CV_32FC2 working image.
void ocl_dis_patch_inverse_search_fwd(ClImage& sxy, const PatchSearchImages& images, ClImage& tmp,
                                      int patch_step, int num_iter);
void ocl_dis_patch_inverse_search_bwd(ClImage& sxy, const PatchSearchImages& images, ClImage& tmp,
                                      int patch_step, int num_iter);

// Both sweeps, each with half of the budget.
void ocl_dis_patch_inverse_search(ClImage& sxy, const PatchSearchImages& images, ClImage& tmp,
                                  int patch_step, int budget);

// Each vector of the coarser `src`, doubled, fills 2x2 elements of `dst`; its edge fills the rest.
void ocl_inherit(const ClImage& src, ClImage& dst);

// Smooths a flow in place without mixing vectors that are `sigma` pixels apart.
void ocl_smooth_flow(ClImage& flow, float sigma);

// Smooths a flow without mixing patches whose means are `edge` grey levels apart, and takes
// `weight` of the result.
void ocl_w_blur(ClImage& flow, const ClImage& patch_mean, const ClImage& weight, float edge);

}  // namespace qohdr

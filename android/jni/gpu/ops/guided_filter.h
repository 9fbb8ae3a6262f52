// The GPU steps of a guided filter whose three-channel guide is also its source.
#pragma once

#include "gpu/cl_image.h"

namespace qohdr {

// These two are stacks: CV_32FC1 images that hold planes of one size, one below the other. A
// symmetric matrix takes six planes, in the order 00, 01, 02, 11, 12, 22.
constexpr int kVectorPlanes = 3;
constexpr int kMatrixPlanes = 6;

// Window means of the channels, and of their products.
struct GuideMoments {
  ClImage mean_I, corr_I;
};

// output = alpha * input + beta
struct GuideModel {
  ClImage alpha, beta;
};

// alpha = (covariance + eps)^-1 * covariance and beta = mean - alpha * mean
GuideModel ocl_gf_compute_alpha_beta(const GuideMoments& moments, float eps);

// Stretch the model over a CV_8UC3 image and apply it: into another such image, or into an NV12
// chroma plane.
// No capture calls the first; only ocl_guided_filter, which its tests run, does.
void ocl_gf_apply_transform(const ClImage& psrc, ClImage& pdst, const GuideModel& model);
void ocl_gf_apply_transform_replaceUV(const ClImage& psrc, ClImage& pdst, const GuideModel& model);

}  // namespace qohdr

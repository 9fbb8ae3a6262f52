// Gaussian and Laplacian pyramids of CV_8UC1, half-float or CV_32FC1 images, with the filters of
// cv::pyrDown() and cv::pyrUp(). Level 0 is the finest. A Laplacian pyramid keeps its coarsest
// level as it is, and 8-bit detail is stored plus 128.
#pragma once

#include <vector>

#include "gpu/cl_image.h"

namespace qohdr {

// A pyramid that owns every level.
using Levels = std::vector<ClImage>;
// Entry 0 is the source itself, and a null entry follows the coarsest level.
using SharedPyramid = SharedImages;

inline cv::Size reduced_size(cv::Size dims) {
  return {(dims.width + 1) / 2, (dims.height + 1) / 2};
}

// `count` levels with undefined pixels, the first of the given size.
Levels allocate_levels(cv::Size dims, int type, int count);

// The coarser image has half the size of the finer, rounded either way.
void oclPyrDown(const ClImage& cli_src, ClImage& cli_dst);
void oclPyrUp(const ClImage& cli_src, ClImage& cli_dst);
// One collapse step on half floats, with a gain for the detail: dst = expansion + scale * dst.
void oclPyrUp_mad(const ClImage& cli_src, ClImage& cli_dst, float scale);
// The same, where the detail stood on `base` (half float, of the finer size): where the expansion
// is darker than that and dark itself, a detail below 0 shrinks in proportion to it, so that a
// brighter frame's shadow does not take the picture below black. With `brightest_nearby`, an 8-bit
// map of any size of the brightest frame's brightest pixels nearby, it shrinks only beside a white.
void oclPyrUp_mad_to_base(const ClImage& cli_src, ClImage& cli_dst, const ClImage& base,
                          float scale, const ClImage* brightest_nearby = nullptr);
// oclPyrDown() into a new image.
ClImage ocl_reduced(const ClImage& src);

// Copy the source into level 0 of an allocated pyramid, and fill the rest.
// No capture calls the last; only pyramid_alpha_blend, which its tests run, does.
void oclBuildGaussianPyr(const ClImage& cli_src, Levels& cli_pyr);
void oclBuildGaussianPyr(const ClImage& cli_src, const SharedImages& cli_pyr);
void oclBuildLaplacePyr(const ClImage& cli_src, Levels& cli_pyr);

// Have levels + 2 entries. The Laplacian one turns the source itself into detail.
SharedPyramid oclBuildGaussianPyr(const SharedImage& cli_src, int levels);
SharedPyramid oclBuildLaplacePyr_OnLayer0(const SharedImage& cli_src, int levels);

// Level 0 already holds the image. Fills the first `levels` levels, or all if that is negative.
void oclBuildGaussianPyr_OnLayer0(Levels& cli_pyr, int levels = -1);
// The same for a half-float Laplacian pyramid; `down` gets Gaussian level 1 as CV_8UC1.
// No capture calls this; its tests do.
void oclBuildLaplacePyr_OnLayer0_down(Levels& cli_pyr, ClImage& down);

// Collapses a Laplacian pyramid into its level 0.
void oclMergeLaplacePyr(Levels& cli_pyr);
// With `equalize`, what is added to `level` first passes through oclDetailEqualize_uv().
void oclMergeLaplacePyr_uv(Levels& cli_pyr, bool equalize, int level, const ClImage& ratio,
                           float uv_discount);

}  // namespace qohdr

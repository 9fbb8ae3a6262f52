// The pyramid blend in its textbook form, for any number of inputs: one weight map each, reduced
// along with the images, and the weighted details summed level by level.
#pragma once

#include <opencv2/core.hpp>

#include "fusion/stages/pyramid_blend.h"
#include "gpu/ops/frame_lists.h"

namespace qohdr {

// `level0` itself, `levels` further images with undefined pixels, and a null entry. A negative
// count goes on until the shorter side is one pixel.
SharedPyramid createVoidPyramid(const SharedImage& level0, int levels);
// No capture calls this; its tests do.
SharedPyramid createVoidPyramid(int width, int height, int type, int levels);

// Half-float maps that sum to 1, for two or three 8-bit inputs. The masks may have any size; an
// input without one is trusted.
SharedImages calculateWeight(const SharedImages& inputs, const Tables& cli_lut,
                             const SharedImages& masks);

// The same for one level of each pyramid.
SharedImages calculateWeights(const SharedPyramids& pyramids, int level, const Tables& cli_lut,
                              const SharedImages& masks);

// The levels from `start` to below `levels` of the half-float Laplacian pyramid that is the
// weighted sum of the Gaussian `inputs`; with a negative `levels`, all to the coarsest. The maps
// have the size of level `start`, and are not normalised here. The result has no null entry.
SharedImages mergeGaussianPyr(const SharedPyramids& inputs, const SharedImages& weight_list,
                              int start, int levels = -1);

// out = a * alpha + b * (1 - alpha), with a seam as wide as each level's detail. The images are
// half float, and `alpha` is CV_32FC1.
// No capture calls this; its tests do.
void pyramid_alpha_blend(const ClImage& a, const ClImage& b, const cv::Mat& alpha, ClImage& out,
                         int max_pyr_level = 8);

}  // namespace qohdr

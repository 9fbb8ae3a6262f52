/*
 * Blends images by weight maps, level by level, so that each band of detail gets a seam of its own
 * width. For a bracket, calculateWeights() makes one map per input from a single pyramid level,
 * and mergeGaussianPyr() reduces those maps and sums the weighted details into a pyramid that the
 * caller still has to collapse. pyramid_alpha_blend() is a separate path for two images and a
 * given mask, and collapses its result itself.
 */
#include "fusion/stages/weighted_merge.h"

#include <algorithm>

#include "fusion/stages/merge_state.h"
#include "gpu/ops/arithmetic.h"
#include "gpu/ops/convert.h"
#include "gpu/ops/weight_maps.h"
#include "gpu/ops/weighted_add.h"
#include "support/check.h"

namespace qohdr {

SharedPyramid createVoidPyramid(const SharedImage& level0, int levels) {
  QO_ASSERT(level0);
  if (levels < 0) levels = pyramid_depth(level0->dims()) + 1;
  SharedPyramid pyramid = {level0};
  for (int level = 1; level <= levels; ++level) {
    pyramid.push_back(make_cli(reduced_size(pyramid.back()->dims()), level0->type));
  }
  // The null entry marks the end for loops that run until they meet one, as blend_levels() does.
  pyramid.emplace_back();
  return pyramid;
}

SharedPyramid createVoidPyramid(int width, int height, int type, int levels) {
  return createVoidPyramid(make_cli({width, height}, type), levels);
}

SharedImages calculateWeight(const SharedImages& inputs, const Tables& cli_lut,
                             const SharedImages& masks) {
  const size_t input_num = inputs.size();
  QO_ASSERT(input_num > 1);
  QO_ASSERT(cli_lut.size() >= input_num);
  if (input_num == 2) return oclGetWeight_2s_mask(inputs, masks, cli_lut);
  if (input_num == 3) return oclGetWeight_3s_mask(inputs, masks, cli_lut, {});
  QO_FAIL("weights for more than three frames");
}

SharedImages calculateWeights(const SharedPyramids& pyramids, int level, const Tables& cli_lut,
                              const SharedImages& masks) {
  return calculateWeight(level_of(pyramids, level), cli_lut, masks);
}

SharedImages mergeGaussianPyr(const SharedPyramids& inputs, const SharedImages& weight_list,
                              int start, int levels) {
  const size_t input_num = inputs.size();
  QO_ASSERT(input_num > 1);
  QO_ASSERT(weight_list.size() >= input_num);
  // The null end entry is not counted: six entries give 5, and from start 1 that makes four
  // levels, 1 to 4.
  if (levels < 0) levels = static_cast<int>(inputs[0].size()) - 1;
  QO_ASSERT(start >= 0 && start <= levels);
  const int count = levels - start;

  SharedImages merged = createVoidPyramid(make_cli(weight_list[0]->dims(), kHalf), count - 1);
  merged.pop_back();
  // The new images hold undefined pixels, and the loop below adds to them.
  for (const SharedImage& level : merged) level->set_to_zero();

  for (size_t i = 0; i < input_num; ++i) {
    // Rebuilt for each input, so that only one input's weight pyramid is held at a time.
    const SharedPyramid weights = oclBuildGaussianPyr(weight_list[i], std::max(count - 1, 0));
    for (int k = 0; k < count; ++k) {
      // Each level needs its coarser neighbour to form the detail; when all levels are merged, the
      // coarsest one finds the null end entry there.
      ocl_Laplace_mad(inputs[i].at(start + k + 1), inputs[i].at(start + k), *weights[k], *merged[k],
                      1);
    }
  }
  return merged;
}

void pyramid_alpha_blend(const ClImage& a, const ClImage& b, const cv::Mat& alpha, ClImage& out,
                         int max_pyr_level) {
  QO_ASSERT(max_pyr_level >= 0);
  // The default of 8 gives at most nine levels, and fewer where the shorter side cannot be halved
  // that often.
  const int count = std::min(max_pyr_level, pyramid_depth(a.dims())) + 1;
  Levels blended = allocate_levels(a.dims(), kHalf, count);
  Levels other = allocate_levels(a.dims(), kHalf, count);
  Levels weights = allocate_levels(a.dims(), kHalf, count);
  oclBuildLaplacePyr(a, blended);
  oclBuildLaplacePyr(b, other);
  ocl_convert_32f_to_16f(ClImage(alpha), weights[0]);
  oclBuildGaussianPyr_OnLayer0(weights);

  // Writes over the details of `a`, which then collapse into level 0.
  for (int k = 0; k < count; ++k) ocl_alpha_blending(blended[k], other[k], weights[k], blended[k]);
  oclMergeLaplacePyr(blended);
  out.copy_cli(blended[0]);
}

}  // namespace qohdr

/*
 * Boosts the detail of pyramid levels in place. For each level, ocl_boost_detail_layers() keeps a
 * copy, denoises, boosts and then blends the copy back by alpha. Denoising has to come before the
 * boost, which would otherwise amplify the noise as well.
 */
#include "gpu/ops/detail_boost.h"

#include <algorithm>
#include <cmath>

#include "gpu/launch.h"
#include "gpu/ops/arithmetic.h"
#include "gpu/ops/nlm.h"

namespace qohdr {

void ocl_boost_detail_sigle_layer(ClImage& cli, int n, float boost, float noise_thre) {
  QO_ASSERT(cli.type == CV_32FC1 || cli.type == kHalf);
  // This is what a detail of n levels gains: with a boost of 1.5 and n of 20, no detail grows by
  // more than 10.
  const float limit = (boost - 1) * static_cast<float>(n);
  launch("kernel_boost_detail", spans(cli), with_depth(cli), boost, noise_thre, limit, cli.dims());
}

void ocl_boost_detail_layers(std::vector<ClImage>& pyr, const std::vector<ClImage>& alpha,
                             int levels, int base_n, float base_boost, float base_noise) {
  constexpr int kMinN = 10;
  constexpr float kMinBoost = 1.1f;
  constexpr int kDenoisedLevels = 7;  // the strength falls by 0.1 a level, to nothing
  QO_ASSERT(levels <= std::ssize(pyr) && levels <= std::ssize(alpha));
  for (int i = 0; i < levels; ++i) {
    const auto depth = static_cast<float>(i);
    // The next steps overwrite the level, and the blend needs it as it was.
    const ClImage unboosted = pyr[i].clone();
    const float strength = 0.7f - 0.1f * depth;
    if (i < kDenoisedLevels) ocl_NLM_5_3_on_site(pyr[i], strength, strength);
    // The floors keep coarse levels from losing the boost: from a base of 1.5, level 3 would get
    // 1.05 and is given 1.1.
    ocl_boost_detail_sigle_layer(pyr[i], std::max(base_n - i, kMinN),
                                 std::max(base_boost - 0.15f * depth, kMinBoost),
                                 std::pow(0.9f, depth) * base_noise);
    ocl_alpha_blending(unboosted, pyr[i], alpha[i], pyr[i]);
  }
}

}  // namespace qohdr

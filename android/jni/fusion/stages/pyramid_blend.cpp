#include "fusion/stages/pyramid_blend.h"

#include "fusion/statistics/regions.h"
#include "fusion/statistics/thumbnails.h"
#include "gpu/ops/arithmetic.h"
#include "gpu/ops/convert.h"
#include "image/equalize_wide.h"
#include "support/log.h"
#include "support/timer.h"

namespace qohdr {

SharedPyramids gaussian_pyramids(const SharedImages& images, int levels) {
  SharedPyramids pyramids;
  for (const SharedImage& image : images) pyramids.push_back(oclBuildGaussianPyr(image, levels));
  return pyramids;
}

SharedImages level_of(const SharedPyramids& pyramids, int level) {
  SharedImages images;
  for (const SharedPyramid& pyramid : pyramids) images.push_back(pyramid.at(level));
  return images;
}

SharedImages reduced_masks(const SharedImages& masks) {
  SharedImages reduced;
  for (const SharedImage& mask : masks) {
    reduced.push_back(mask ? std::make_shared<ClImage>(ocl_reduced(*mask)) : nullptr);
  }
  return reduced;
}

SharedImages blend_levels(const SharedPyramid& like, int first_level,
                          const std::function<void(int level, ClImage& fused)>& blend) {
  SharedImages fused_pyramid;
  for (int level = first_level; like.at(level); ++level) {
    fused_pyramid.push_back(make_cli(like[level]->dims(), kHalf));
    blend(level, *fused_pyramid.back());
  }
  return fused_pyramid;
}

void roll_off_above_white(ClImage& fused) {
  constexpr float kKnee = 216;  // grey levels, where the brightness matches bend from too
  constexpr double kBrightestShare = 0.001;  // may still clip
  constexpr float kHalved = 0.5f;            // so that twice white fits in a byte
  constexpr float kWhite = 255;
  const cv::Mat halved = download_resampled(ocl_converted(fused, CV_8U, kHalved), fused.dims() / 8);
  const float top = top_level(halved, kBrightestShare) / kHalved;
  HDR_LOGD("fused highlights reach %f", top);
  if (top <= kWhite) return;
  ocl_gain_with_shoulder(fused, fused, 1, 0, kKnee, top);
}

void equalize_contrast(ClImage& fused, float clip_hi, float clip_lo) {
  const MyTimer timer("---- CLHE_wide Y");
  ocl_CLHE_wide(fused, clip_hi, clip_lo);
}

}  // namespace qohdr

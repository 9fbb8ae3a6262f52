#include "fusion/stages/pyramid_blend.h"

#include <algorithm>
#include <opencv2/imgproc.hpp>

#include "fusion/statistics/regions.h"
#include "fusion/statistics/thumbnails.h"
#include "gpu/ops/arithmetic.h"
#include "gpu/ops/binning.h"
#include "gpu/ops/convert.h"
#include "image/equalize_wide.h"
#include "image/frame_scale.h"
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

namespace {

constexpr float kKnee = 216;  // grey levels, where the brightness matches bend from too
constexpr float kWhite = 255;

}  // namespace

void roll_off_above_white(ClImage& fused) {
  constexpr double kBrightestShare = 0.001;  // may still clip
  constexpr float kHalved = 0.5f;            // so that twice white fits in a byte
  const cv::Mat halved = download_resampled(ocl_converted(fused, CV_8U, kHalved), fused.dims() / 8);
  const float top = top_level(halved, kBrightestShare) / kHalved;
  HDR_LOGD("fused highlights reach %f", top);
  if (top <= kWhite) return;
  ocl_gain_with_shoulder(fused, fused, 1, 0, kKnee, top);
}

void roll_off_above_white_nearby(ClImage& fused) {
  constexpr int kNearby = 32;  // pixels of a 2048 x 1536 frame
  constexpr int kBlock = 8;
  ClImage peaks((fused.dims() + cv::Size(kBlock - 1, kBlock - 1)) / kBlock, kHalf);
  ocl_block_max_by8(fused, peaks);
  cv::Mat1f top = peaks.to_mat();
  double brightest = 0;
  cv::minMaxLoc(top, nullptr, &brightest);
  HDR_LOGD("fused highlights reach %f", brightest);
  if (brightest <= kWhite) return;
  // The dilation reaches one block further than the box averages, so each block's top is no lower
  // than its own peak or those of the blocks next to it, which are all that the stretch over the
  // frame reads for a pixel. So nothing is left above white; the kernel's floor at the pixel's own
  // level only catches the tops' rounding to half floats.
  const int reach = std::max(1, FrameScale(fused.dims()).length(kNearby) / kBlock);
  cv::dilate(cv::max(top, kWhite), top,
             cv::getStructuringElement(cv::MORPH_RECT, {2 * reach + 3, 2 * reach + 3}));
  cv::blur(top, top, {reach + 1, reach + 1});
  ClImage tops;
  tops.create_16f_copy_mat(top);
  ocl_shoulder_to_map(fused, tops, kKnee);
}

void equalize_contrast(ClImage& fused, float clip_hi, float clip_lo) {
  const MyTimer timer("---- CLHE_wide Y");
  ocl_CLHE_wide(fused, clip_hi, clip_lo);
}

}  // namespace qohdr

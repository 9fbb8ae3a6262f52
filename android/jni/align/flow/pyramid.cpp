/*
 * Builds the image pyramids for both sides of the flow search. Both come from binned_levels(),
 * which halves the plane repeatedly, so the same curve and blur rules hold for reference and
 * frame. The reference then gets gradients and structure tensors at the levels to be searched,
 * while the frame gets replicated borders, the region matching the reference and zeroed flows. For
 * a cropped reference the frame is first trimmed so that both are binned in step.
 */
#include "align/flow/pyramid.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <opencv2/imgproc.hpp>

#include "image/lut.h"
#include "neon/binning.h"
#include "support/check.h"

namespace qohdr {
namespace {

int top_level(const DIS_PARA& para) { return std::max(para.coarsest_level, 1); }

std::vector<cv::Mat> binned_levels(const cv::Mat& img, const DIS_PARA& para, const cv::Mat& lut,
                                   bool use_blur) {
  constexpr int kSharpCoarseLevels = 4;
  QO_ASSERT(para.finest_level >= 1);
  std::vector<cv::Mat> levels = {img};
  for (int level = 1; level <= top_level(para); ++level) {
    cv::Mat binned = binning_by2_8UC1_neon(levels.back());
    // Applied once: the higher levels are binned from this one and inherit the curve, while level
    // 0 keeps the plane's own values.
    if (level == 1 && !lut.empty()) LUT_8UC1(binned, lut, binned);
    // With a coarsest level of 7 this blurs levels 2 and 3; with 5 or less it blurs none. The
    // blurred image is also what the next level is binned from.
    if (use_blur && level >= 2 && level <= para.coarsest_level - kSharpCoarseLevels) {
      cv::GaussianBlur(binned, binned, {3, 3}, 1.5);
    }
    levels.push_back(binned);
  }
  return levels;
}

// `region` starts on a whole pixel of every level.
DisFlowPyramid search_pyramid(const std::vector<cv::Mat>& images, const DIS_PARA& para,
                              cv::Rect region) {
  const int border = para.border_size;
  // DisFlowLevel::patch_at() lets a patch start up to 7 pixels before the image or on the region's
  // last pixel, and interpolation reads 9 pixels from there. A narrower border would let it read
  // outside `img_ext`.
  QO_ASSERT(border >= kPatchSize);
  DisFlowPyramid pyramid(images.size());
  pyramid[0].img = images[0];
  for (int index = 1; index < std::ssize(images); ++index) {
    DisFlowLevel& level = pyramid[index];
    level.img = images[index];
    cv::copyMakeBorder(level.img, level.img_ext, border, border, border, border,
                       cv::BORDER_REPLICATE);
    // The region's corner is scaled to the level and then moved by the border, as `roi` counts in
    // `img_ext`: x = 64 at level 3 with a border of 16 gives 24.
    level.roi = {cv::Point((region.x >> index) + border, (region.y >> index) + border),
                 level_size(region.size(), index)};
    // The grid is that of the region, not of the whole image, so its cells pair with the
    // reference's patches.
    level.flow = Flow::zeros(patch_grid(level.roi.size(), para));
  }
  return pyramid;
}

}  // namespace

StructureTensor precomputeStructureTensor(const cv::Mat1s& Ix, const cv::Mat1s& Iy,
                                          const DIS_PARA& para) {
  constexpr float kSingular = 0.001f;
  QO_ASSERT(Ix.cols >= kPatchSize && Ix.rows >= kPatchSize);
  const cv::Size grid = patch_grid(Ix.size(), para);
  StructureTensor tensor = {cv::Mat1f(grid), cv::Mat1f(grid), cv::Mat1f(grid), cv::Mat1f(grid),
                            cv::Mat1f(grid)};
  for_each_cell(grid, [&](cv::Point cell) {
    const GradientPatch gx = load_patch_8x8(Ix, cell * para.patch_step);
    const GradientPatch gy = load_patch_8x8(Iy, cell * para.patch_step);
    const auto xx = static_cast<float>(patch_dot(gx, gx));
    const auto yy = static_cast<float>(patch_dot(gy, gy));
    const auto xy = static_cast<float>(patch_dot(gx, gy));
    const float determinant = xx * yy - xy * xy;
    // A flat patch has no gradients, and a straight vertical edge has only xx (say 400, with yy =
    // xy = 0). Both give determinant 0, and the zero inverse stands for a patch that cannot fix a
    // motion in two dimensions.
    const bool singular = std::abs(determinant) < kSingular;
    // Inverting a 2x2 matrix swaps its diagonal, so yy goes into invHxx: xx = 4, yy = 9, xy = 0
    // give invHxx = 9/36 = 0.25.
    tensor.invHxx(cell) = singular ? 0 : yy / determinant;
    tensor.invHyy(cell) = singular ? 0 : xx / determinant;
    tensor.invHxy(cell) = singular ? 0 : -xy / determinant;
    tensor.sumIx(cell) = static_cast<float>(std::accumulate(gx.begin(), gx.end(), 0));
    tensor.sumIy(cell) = static_cast<float>(std::accumulate(gy.begin(), gy.end(), 0));
  });
  return tensor;
}

DisRefPyramid build_gradient_pyramid(const cv::Mat& img, const DIS_PARA& para, bool use_blur) {
  return build_gradient_pyramid_lut(img, para, {}, use_blur);
}

DisRefPyramid build_gradient_pyramid_lut(const cv::Mat& img, const DIS_PARA& para,
                                         const cv::Mat& lut, bool use_blur) {
  DisRefPyramid pyramid;
  for (const cv::Mat& image : binned_levels(img, para, lut, use_blur)) {
    pyramid.emplace_back().img = image;
  }
  // Levels outside this range keep only their image. The gradients are taken after the curve and
  // blur, so they belong to the pixels that are compared.
  for (int index = para.finest_level; index <= para.coarsest_level; ++index) {
    DisRefLevel& level = pyramid[index];
    cv::spatialGradient(level.img, level.Ix, level.Iy);
    level.tensor = precomputeStructureTensor(level.Ix, level.Iy, para);
  }
  return pyramid;
}

DisFlowPyramid build_binned_pyramid(const cv::Mat& img, const DIS_PARA& para, bool use_blur) {
  return build_binned_pyramid_lut(img, para, {}, use_blur);
}

DisFlowPyramid build_binned_pyramid_lut(const cv::Mat& img, const DIS_PARA& para,
                                        const cv::Mat& lut, bool use_blur) {
  // The region is the whole plane, so each level's `roi` starts right at the border.
  return search_pyramid(binned_levels(img, para, lut, use_blur), para, {{}, img.size()});
}

DisFlowPyramid build_crop_pyramid_lut(const cv::Mat& img, const DIS_PARA& para, const cv::Mat& lut,
                                      cv::Rect crop) {
  QO_ASSERT((crop & cv::Rect({}, img.size())) == crop);
  // The binning starts in step with the region. Otherwise the region would begin inside a binned
  // pixel, and the flow would report that fraction as motion.
  const int coarsest_pixel = 1 << top_level(para);
  // With a coarsest level of 4 a binned pixel spans 16: a crop at x = 100 drops the first 4
  // columns and then starts at 96, which is 6 whole pixels of level 4.
  const cv::Point start(crop.x % coarsest_pixel, crop.y % coarsest_pixel);
  const cv::Mat in_step = img(cv::Rect(start, cv::Point(img.cols, img.rows)));
  // Level 0 of the result is the trimmed frame, so the crop is shifted into its coordinates.
  return search_pyramid(binned_levels(in_step, para, lut, false), para, crop - start);
}

}  // namespace qohdr

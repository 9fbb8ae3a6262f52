/*
 * Finds the flow from coarse to fine: both planes are binned into pyramids, the reference's with
 * gradients and the frame's with a border, and each level's search starts from the flow that the
 * coarser one hands down. The reference's working images are overwritten at each level, so the
 * levels must be queued in order. Where the search ends above level 1, its flow is only passed on
 * to the finer grid, then cleaned by medians. The direction mask is built apart from this, from a
 * single plane.
 */
#include "align/flow/gpu_flow.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "gpu/ops/alignment_masks.h"
#include "gpu/ops/binning.h"
#include "gpu/ops/filters.h"
#include "gpu/ops/layout.h"
#include "support/check.h"

namespace qohdr {
namespace {

// Levels 1 to 3 get 2, 4 and 6, levels 4 to 6 get 18, 22 and 26, and from level 7 on the cap of 28
// holds.
int iteration_budget(int level) { return level < 4 ? 2 * level : std::min(4 * level + 2, 28); }

// The finest level is left to the caller's medians, and the coarsest have too few patches.
bool is_smoothed(int level, const DIS_PARA& para) {
  // With levels 1 to 7 this picks 2 and 3; with levels 1 to 5 it picks none.
  return level > para.finest_level && level < para.coarsest_level - 3;
}

// Levels up to the coarsest, each with its `img`.
template <typename Level>
std::vector<Level> allocate_levels(cv::Size image, const DIS_PARA& para) {
  QO_ASSERT(1 <= para.finest_level && para.finest_level <= para.coarsest_level);
  std::vector<Level> levels(para.coarsest_level + 1);
  for (int i = 1; i <= para.coarsest_level; ++i) levels[i].img = {level_size(image, i), CV_8UC1};
  return levels;
}

template <typename Level>
void bin_levels(const ClImage& luma, std::vector<Level>& levels) {
  // Each level reads the one before, so the order must ascend, and levels below the finest are
  // filled too. Level 0 has no image, so level 1 reads the plane itself.
  for (size_t i = 1; i < levels.size(); ++i) {
    ocl_downsample2_8u(i == 1 ? luma : levels[i - 1].img, levels[i].img);
  }
}

}  // namespace

GpuFlowWorkspace alloc_gradient_cli_pyramid(cv::Size image, const DIS_PARA& para) {
  // The finest level searched has the largest grid, so working images of its size have room for
  // the patches of the coarser ones.
  const cv::Size grid = patch_grid(level_size(image, para.finest_level), para);
  GpuFlowWorkspace workspace = {.levels = allocate_levels<GpuFlowWorkspace::Level>(image, para),
                                .tensor = GpuStructureTensor(grid),
                                .tmp = {grid, CV_32FC2},
                                .patch_mean = {grid, CV_8UC1},
                                .patch_weight = {grid, CV_32FC1}};
  for (int i = para.finest_level; i <= para.coarsest_level; ++i) {
    GpuFlowWorkspace::Level& level = workspace.levels[i];
    level.Ix = {level.img.dims(), CV_16SC1};
    level.Iy = {level.img.dims(), CV_16SC1};
  }
  return workspace;
}

GpuFlowPyramids alloc_image_cli_pyramid(cv::Size image, const DIS_PARA& para) {
  GpuFlowPyramids pyramids = {allocate_levels<GpuFlowPyramids::Level>(image, para)};
  for (int i = para.finest_level; i <= para.coarsest_level; ++i) {
    GpuFlowPyramids::Level& level = pyramids.levels[i];
    // The border lies on both sides: at the default of 16, a width of 500 becomes 532.
    level.img_ext = {level.img.dims() + cv::Size(2, 2) * para.border_size, CV_8UC1};
    level.flow = {patch_grid(level.img.dims(), para), CV_32FC2};
  }
  return pyramids;
}

GpuFlowWorkspace gpu_build_gradient_pyramid(const ClImage& luma, const DIS_PARA& para) {
  GpuFlowWorkspace workspace = alloc_gradient_cli_pyramid(luma.dims(), para);
  bin_levels(luma, workspace.levels);
  for (int i = para.finest_level; i <= para.coarsest_level; ++i) {
    GpuFlowWorkspace::Level& level = workspace.levels[i];
    ocl_spatial_gradient(level.img, level.Ix, level.Iy);
  }
  return workspace;
}

GpuFlowPyramids gpu_build_image_pyramid(const ClImage& luma, const DIS_PARA& para) {
  GpuFlowPyramids pyramids = alloc_image_cli_pyramid(luma.dims(), para);
  bin_levels(luma, pyramids.levels);
  for (int i = para.finest_level; i <= para.coarsest_level; ++i) {
    ocl_copy_border_8u(pyramids.levels[i].img, pyramids.levels[i].img_ext, para.border_size);
  }
  return pyramids;
}

void gpu_dis_flow_multilevel(GpuFlowWorkspace& reference, GpuFlowPyramids& frame,
                             const DIS_PARA& para) {
  constexpr float kTexturedVariance = 32;  // squared grey levels
  QO_ASSERT(para.patch_size == kPatchSize);
  // Only the coarsest level needs this start; the others receive theirs from ocl_inherit before
  // their turn.
  frame.levels[para.coarsest_level].flow.set_to_zero_32();
  for (int i = para.coarsest_level; i >= para.finest_level; --i) {
    const GpuFlowWorkspace::Level& level = reference.levels[i];
    ClImage& flow = frame.levels[i].flow;
    ocl_precomputeStructureTensor(reference.tensor, level.Ix, level.Iy, para.patch_step);
    const PatchSearchImages images = {level.img, frame.levels[i].img_ext, level.Ix, level.Iy,
                                      reference.tensor};
    ocl_dis_patch_inverse_search(flow, images, reference.tmp, para.patch_step, iteration_budget(i));
    if (is_smoothed(i, para)) {
      ocl_computePatchVariable(level.img, reference.patch_mean, reference.patch_weight,
                               para.patch_step, kTexturedVariance);
      gpu_refine_flow_level(flow, reference.patch_mean, reference.patch_weight, i);
    }
    // Comes after the smoothing, so that the finer level starts from smoothed vectors. Below the
    // finest level no flow image is allocated to write to.
    if (i > para.finest_level) ocl_inherit(flow, frame.levels[i - 1].flow);
  }
}

void gpu_refine_flow_level(ClImage& flow, const ClImage& patch_mean, const ClImage& patch_weight,
                           int level) {
  constexpr float kBrightnessEdge = 40;  // grey levels
  constexpr float kMotionEdge = 1;       // full-size pixels
  // The median reads a copy, since its result overwrites `flow`.
  ocl_median_blur3(flow.clone(), flow);
  ocl_w_blur(flow, patch_mean, patch_weight, kBrightnessEdge);
  // Converts the edge to the level's own pixels, the unit of its vectors: 0.25 at level 2, 0.125
  // at level 3.
  ocl_smooth_flow(flow, std::ldexp(kMotionEdge, -level));
}

void gpu_flow_median_blur3(ClImage& flow) {
  // The passes alternate between two images, and their odd number leaves the last result in
  // `flow`.
  ClImage other = flow.clone();
  ocl_median_blur3(other, flow);
  ocl_median_blur3(flow, other);
  ocl_median_blur3(other, flow);
}

ClImage gpu_flow_at_level1(const ClImage& reference, const ClImage& frame, const DIS_PARA& para) {
  QO_ASSERT(same_size(reference, frame));
  const auto grid_of = [&](int level) { return patch_grid(level_size(frame.dims(), level), para); };
  // Must come before the pyramids, whose allocation raises when the coarsest level lies below the
  // finest.
  if (para.coarsest_level < para.finest_level) return ClImage(Flow::zeros(grid_of(1)).packed());

  GpuFlowWorkspace workspace = gpu_build_gradient_pyramid(reference, para);
  GpuFlowPyramids pyramids = gpu_build_image_pyramid(frame, para);
  gpu_dis_flow_multilevel(workspace, pyramids, para);
  ClImage flow = std::move(pyramids.levels[para.finest_level].flow);
  // Runs once for a finest level of 2 and not at all for 1.
  for (int level = para.finest_level - 1; level >= 1; --level) {
    ClImage finer(grid_of(level), CV_32FC2);
    ocl_inherit(flow, finer);
    flow = std::move(finer);
  }
  gpu_flow_median_blur3(flow);
  return flow;
}

cv::Mat gpu_build_direction_mask(const cv::Mat& luma) {
  const cv::Size cells = patch_grid(level_size(luma.size(), 1));
  ClImage blurred(luma.size(), CV_8UC1);
  ClImage gx(luma.size(), CV_16SC1), gy(luma.size(), CV_16SC1);
  ocl_gaussianBlur3(ClImage(luma), blurred);
  ocl_spatial_gradient(blurred, gx, gy);

  ClImage lf_mask(cells, CV_8UC1), mask(cells, CV_8UC1), cleaned(cells, CV_8UC1);
  // At a quarter of the size, a cell's 16x16 luma pixels come to 4x4 here.
  ClImage max_dir_img(luma.size() / 4, CV_8UC1);
  ocl_get_lf_mask(gx, gy, lf_mask);
  ocl_get_max_dir_img(max_dir_img, gx, gy, lf_mask);
  ocl_get_mask(max_dir_img, lf_mask, mask);
  ocl_median_blur3(mask, cleaned);
  return cleaned.to_mat();
}

}  // namespace qohdr

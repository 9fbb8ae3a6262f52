/*
 * Prepares and launches the kernels of a patch-based flow search and of the smoothing of its
 * result. The structure tensor has to be filled from the gradients, with the same patch step,
 * before a search reads it. A sweep reads the flow in sxy, writes candidates to tmp and refines
 * them back into sxy, so each sweep starts from what sxy holds. The two smoothers share
 * recursive_filter(), one guided by the flow itself and the other by patch means.
 */
#include "gpu/ops/optical_flow.h"

#include "gpu/launch.h"

namespace qohdr {
namespace {

// The side of a patch, in pixels: PATCH_SIDE of the kernels.
constexpr int kPatchSide = 8;

// Counts the patches that lie wholly inside the level. A width of 640 with a step of 4 gives 632 /
// 4 + 1 = 159, and a width of 8 gives one; a remainder of the division leaves a few pixels at the
// far edge without a patch. The check rules out a negative count and a division by zero.
cv::Size patches_of(const ClImage& level, int patch_step) {
  QO_ASSERT(level.width >= kPatchSide && level.height >= kPatchSide && patch_step > 0);
  return {(level.width - kPatchSide) / patch_step + 1,
          (level.height - kPatchSide) / patch_step + 1};
}

bool holds(cv::Size grid, int type, const ClImage& image) {
  // Only the area has to suffice, as the rows of the grid are packed and the image's own width
  // plays no part.
  return image.type == type && image.dims().area() >= grid.area();
}

bool holds(cv::Size grid, const GpuStructureTensor& tensor) {
  // One image speaks for all five, since the constructor gives them the same size and type.
  return holds(grid, CV_32FC1, tensor.I0xx);
}

// `direction` is +1 for the forward sweep and -1 for the backward one.
void search_sweep(ClImage& sxy, const PatchSearchImages& in, ClImage& tmp, int patch_step,
                  int num_iter, int direction) {
  const cv::Size grid = patches_of(in.I0, patch_step);
  // Half the extra width is the border: 640 and 672 give 16. The check on the sizes below then
  // fails if the extra width is odd or the height has a different border.
  const int border_size = (in.I1.width - in.I0.width) / 2;
  QO_ASSERT(have_type(CV_8UC1, in.I0, in.I1) && have_type(CV_16SC1, in.I0x, in.I0y));
  QO_ASSERT(same_size(in.I0, in.I0x, in.I0y) && border_size >= kPatchSide);
  QO_ASSERT(in.I1.dims() == in.I0.dims() + cv::Size(2, 2) * border_size);
  // Unlike tmp and the tensor, the flow must match the grid exactly.
  QO_ASSERT(sxy.type == CV_32FC2 && sxy.dims() == grid);
  QO_ASSERT(holds(grid, CV_32FC2, tmp) && holds(grid, in.tensor));

  launch("kernel_dis_patch_inverse_search1", pixels(grid), in.I0, in.I1, sxy, tmp, in.I0.dims(),
         grid, patch_step, border_size, direction);
  // The second kernel reads the candidates from tmp and writes sxy, so the two launches must keep
  // this order.
  const GpuStructureTensor& t = in.tensor;
  launch("kernel_dis_patch_inverse_search2", pixels(grid), in.I0, in.I1, tmp, sxy, in.I0x, in.I0y,
         t.I0xx, t.I0yy, t.I0xy, t.I0xs, t.I0ys, in.I0.dims(), grid, patch_step, border_size,
         num_iter);
}

// Along all rows and back, then along all columns and back. Without a guide, the flow is its own.
void recursive_filter(ClImage& flow, OptionalImage guide, float limit) {
  QO_ASSERT(flow.type == CV_32FC2 && limit > 0);
  const int width = flow.width, height = flow.height;
  // The kernel takes the number of lines, their length, the step from line to line and the step
  // along a line. Swapping these lets it run down columns: in a flow 40 wide, neighbours in a row
  // are 1 apart and those in a column 40 apart.
  launch("kernel_smooth_flow", tasks(height), flow, guide, height, width, width, 1, limit);
  launch("kernel_smooth_flow", tasks(width), flow, guide, width, 1, height, width, limit);
}

}  // namespace

void ocl_precomputeStructureTensor(GpuStructureTensor& tensor, const ClImage& I0x,
                                   const ClImage& I0y, int patch_step) {
  const cv::Size grid = patches_of(I0x, patch_step);
  QO_ASSERT(have_type(CV_16SC1, I0x, I0y) && same_size(I0x, I0y) && holds(grid, tensor));
  launch("kernel_dis_precomputeStructeTensor", pixels(grid), tensor.I0xx, tensor.I0yy, tensor.I0xy,
         tensor.I0xs, tensor.I0ys, I0x, I0y, I0x.width, grid, patch_step);
}

void ocl_computePatchVariable(const ClImage& src, ClImage& patch_mean, ClImage& patch_weight,
                              int patch_step, float var_thre) {
  const cv::Size grid = patches_of(src, patch_step);
  QO_ASSERT(src.type == CV_8UC1 && var_thre > 0);
  QO_ASSERT(holds(grid, CV_8UC1, patch_mean) && holds(grid, CV_32FC1, patch_weight));
  launch("kernel_compute_patch_variable", pixels(grid), src, patch_mean, patch_weight, src.width,
         grid, patch_step, var_thre);
}

void ocl_dis_patch_inverse_search_fwd(ClImage& sxy, const PatchSearchImages& images, ClImage& tmp,
                                      int patch_step, int num_iter) {
  search_sweep(sxy, images, tmp, patch_step, num_iter, +1);
}

void ocl_dis_patch_inverse_search_bwd(ClImage& sxy, const PatchSearchImages& images, ClImage& tmp,
                                      int patch_step, int num_iter) {
  search_sweep(sxy, images, tmp, patch_step, num_iter, -1);
}

void ocl_dis_patch_inverse_search(ClImage& sxy, const PatchSearchImages& images, ClImage& tmp,
                                  int patch_step, int budget) {
  // The backward sweep refines the result of the forward one. The halves are rounded down, so a
  // budget of 5 gives each sweep 2 steps and a budget of 1 gives none.
  ocl_dis_patch_inverse_search_fwd(sxy, images, tmp, patch_step, budget / 2);
  ocl_dis_patch_inverse_search_bwd(sxy, images, tmp, patch_step, budget / 2);
}

void ocl_inherit(const ClImage& src, ClImage& dst) {
  QO_ASSERT(have_type(CV_32FC2, src, dst) && &src != &dst);
  launch("kernel_dis_inherit", pixels(dst), src, dst, src.dims(), dst.dims());
}

void ocl_smooth_flow(ClImage& flow, float sigma) {
  // Without a guide the limit is a squared distance between vectors, so a sigma of 2 passes 4. A
  // sigma of 0 fails the check on the limit.
  recursive_filter(flow, OptionalImage{nullptr}, sigma * sigma);
}

void ocl_w_blur(ClImage& flow, const ClImage& patch_mean, const ClImage& weight, float edge) {
  QO_ASSERT(holds(flow.dims(), CV_8UC1, patch_mean) && holds(flow.dims(), CV_32FC1, weight));
  // The blend needs the original vectors as well as the smoothed ones, so the filter works on a
  // copy.
  ClImage blurred = flow.clone();
  recursive_filter(blurred, or_null(patch_mean), edge);
  launch("kernel_weight_blend", pixels(flow), blurred, flow, weight, flow.dims());
}

}  // namespace qohdr

/*
 * Checks the images for each mask kernel and launches it with the cell size that ties a mask to
 * its image. The results feed each other: the low-gradient mask goes into the direction map, and
 * both go into the final mask. ocl_get_weight() stands apart and compares two warps with the
 * reference.
 */
#include "gpu/ops/alignment_masks.h"

#include <algorithm>

#include "gpu/launch.h"

namespace qohdr {
namespace {

// The side of a block of the direction map, in pixels: DIRECTION_BLOCK of the kernels.
constexpr int kDirectionBlock = 4;

// The side of the largest square cells with which the mask fits on the image.
int cell_size(const ClImage& image, const ClImage& mask) {
  // This check also keeps the result at 1 or more. A mask of 100 x 60 on an image of 640 x 480
  // gives min(6, 8) = 6, so its cells cover the top left 600 x 360 pixels.
  QO_ASSERT(mask.type == CV_8UC1 && image.width >= mask.width && image.height >= mask.height);
  return std::min(image.width / mask.width, image.height / mask.height);
}

void check_gradients(const ClImage& sobelx_src, const ClImage& sobely_src) {
  QO_ASSERT(have_type(CV_16SC1, sobelx_src, sobely_src) && same_size(sobelx_src, sobely_src));
}

}  // namespace

void ocl_get_lf_mask(const ClImage& sobelx_src, const ClImage& sobely_src, ClImage& cli_lf_mask) {
  check_gradients(sobelx_src, sobely_src);
  launch("kernel_get_lf_mask", pixels(cli_lf_mask), sobelx_src, sobely_src, sobelx_src.dims(),
         cell_size(sobelx_src, cli_lf_mask), cli_lf_mask, cli_lf_mask.dims());
}

void ocl_get_max_dir_img(ClImage& max_dir_img, const ClImage& sobelx_src, const ClImage& sobely_src,
                         const ClImage& cli_lf_mask) {
  check_gradients(sobelx_src, sobely_src);
  // The division drops remainders: a gradient image 1001 pixels wide needs a map 250 wide, and its
  // last column belongs to no block.
  QO_ASSERT(max_dir_img.type == CV_8UC1 &&
            max_dir_img.dims() == sobelx_src.dims() / kDirectionBlock);
  launch("kernel_get_max_dir_img", pixels(max_dir_img), sobelx_src, sobely_src, sobelx_src.width,
         cli_lf_mask, cli_lf_mask.dims(), cell_size(sobelx_src, cli_lf_mask), max_dir_img,
         max_dir_img.dims());
}

void ocl_get_mask(const ClImage& max_dir_img, const ClImage& cli_lf_mask, ClImage& mask) {
  QO_ASSERT(have_type(CV_8UC1, max_dir_img, cli_lf_mask) && same_size(cli_lf_mask, mask));
  // The cell is counted in blocks here, not pixels. With gradients of 640 x 480, a map of 160 x
  // 120 and a mask of 40 x 30 it is 4, where the calls above pass 16. cell_size() also checks the
  // type of `mask`.
  launch("kernel_get_mask", pixels(mask), max_dir_img, max_dir_img.width,
         cell_size(max_dir_img, mask), cli_lf_mask, mask, mask.dims());
}

void ocl_get_weight(const ClImage& local, const ClImage& global, const ClImage& ref,
                    const ClImage& lut, ClImage& weight) {
  QO_ASSERT(have_type(CV_8UC1, local, global, ref, weight) && are_tables(CV_8UC1, lut));
  QO_ASSERT(same_size(local, global, ref, weight));
  launch("kernel_get_weight_mix_align", spans(weight), local, global, ref, lut, weight,
         weight.dims());
}

}  // namespace qohdr

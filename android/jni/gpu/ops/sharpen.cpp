/*
 * Sharpening takes two calls in order: the first turns the difference from a blur into a biased
 * change through a table, and the second adds that change to the luma in place. The repair of dark
 * lines is a pass of its own.
 */
#include "gpu/ops/sharpen.h"

#include "gpu/launch.h"
#include "gpu/ops/arithmetic.h"

namespace qohdr {

void ocl_sharpen_lut_diff(const ClImage& cli_src, const ClImage& Gaussu_Y, ClImage& output_diff,
                          const ClImage& lut) {
  QO_ASSERT(have_type(CV_8UC1, cli_src, Gaussu_Y, output_diff) && are_tables(CV_8UC1, lut));
  QO_ASSERT(same_size(cli_src, Gaussu_Y, output_diff));
  launch("kernel_sharpen_lut_diff", spans(cli_src), cli_src, Gaussu_Y, output_diff, lut,
         cli_src.dims());
}

void ocl_sharpen_add_blur(ClImage& cli_src, const ClImage& ocl_diff) {
  ocl_add_8u_minus128(cli_src, ocl_diff, cli_src);
}

void oclRemoveBlakeline(const ClImage& src_y, const ClImage& laplace, ClImage& dst_y,
                        const ClImage& lut) {
  // The source is 8-bit and the result half float, so unlike the addition above this cannot run in
  // place.
  QO_ASSERT(src_y.type == CV_8UC1 && have_type(kHalf, laplace, dst_y) && are_tables(kHalf, lut));
  QO_ASSERT(same_size(src_y, laplace, dst_y));
  launch("kernel_remove_blackline", spans(src_y), src_y, laplace, dst_y, lut, src_y.dims());
}

}  // namespace qohdr

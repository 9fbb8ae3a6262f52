/*
 * Checks the images of the two portrait weighting steps and launches a kernel for each, the first
 * writing a weight from an image, a table and a mask, the second rewriting a pair of weights in
 * place.
 */
#include "gpu/ops/portrait_weight.h"

#include "gpu/launch.h"

namespace qohdr {

void ocl_calc_weight_with_mask(const ClImage& cli_img_8u, ClImage& cli_weight,
                               const ClImage& cli_lut, const ClImage& mask, float conf) {
  // The mask is checked for type alone; its own dimensions go to the kernel beside the weight's.
  QO_ASSERT(cli_img_8u.type == CV_8UC1 && cli_weight.type == kHalf && cli_lut.type == kHalf);
  QO_ASSERT(same_size(cli_img_8u, cli_weight) && are_tables(kHalf, cli_lut) &&
            mask.type == CV_8UC1);
  launch("kernel_calc_weight_with_mask", spans(cli_weight), cli_img_8u, cli_weight, cli_lut, mask,
         mask.dims(), conf, cli_weight.dims());
}

void ocl_share_with_trust(ClImage& own, ClImage& other, const ClImage& trust) {
  QO_ASSERT(have_type(kHalf, own, other) && same_size(own, other) && trust.type == CV_8UC1);
  launch("kernel_share_with_trust", spans(own), own, other, AnyMask{&trust}, own.dims());
}

}  // namespace qohdr

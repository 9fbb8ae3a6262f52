/*
 * Equalizes luma on the CPU in 8 bits while the GPU keeps what those bits cannot hold. The excess
 * is set aside first and added back afterwards, and the ratio is taken last.
 */
#include "finish/detail_equalize.h"

#include "gpu/ops/arithmetic.h"
#include "gpu/ops/convert.h"
#include "gpu/ops/levels.h"
#include "image/detail_curve.h"
#include "support/check.h"

namespace qohdr {

void oclDetailEqualize(ClImage& src, const ClImage& weight, ClImage& ratio, float threshold,
                       float hist_limit) {
  QO_ASSERT(hist_limit > 1.0f);
  // Holds the old values until the final division, because src is overwritten before then.
  ratio.copy_cli(src);
  ClImage out_of_range(src.dims(), kHalf);
  ocl_clamp(src, out_of_range, 0, 255);
  // A value of 260 leaves 5 here, and -3 leaves -3; within 0..255 it is 0.
  ocl_diff(src, out_of_range, out_of_range);

  cv::Mat equalized;
  equalize_detail_curve(ocl_converted(src, CV_8U).to_mat(), weight.to_mat(), equalized, threshold,
                        hist_limit);
  ocl_convert_32f_to_16f(ClImage(equalized), src);
  ocl_add(src, out_of_range, src);
  ocl_divide(src, ratio, ratio);
}

}  // namespace qohdr

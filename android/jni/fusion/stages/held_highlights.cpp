#include "fusion/stages/held_highlights.h"

#include "gpu/ops/arithmetic.h"
#include "gpu/ops/pyramid.h"
#include "image/banded_blur.h"
#include "image/frame_scale.h"

namespace qohdr {

void keep_held_highlights_under_white(ClImage& luma, const ClImage& darkest, float unbent) {
  const RiseBend bend = {
      .knee = 235, .ceiling = 250, .held_from = 170, .held_to = 200, .unbent = unbent};
  constexpr int kAround = 16;     // pixels of a 2048 x 1536 frame
  constexpr double kQuarter = 4;  // the luma is blurred at a quarter of its size
  const ClImage quarter = ocl_reduced(ocl_reduced(luma));
  const double sigma = FrameScale(luma.dims()).length(kAround) / kQuarter;
  ocl_bend_rise_under(luma, ClImage(gaussian_blur_in_bands(quarter.to_mat(), sigma)), darkest,
                      bend);
}

}  // namespace qohdr

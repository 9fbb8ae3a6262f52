/*
 * Checks the images and starts the three kernels of the colour fit, in the order in which a caller
 * needs them. The first gathers a coarse grid from luma and chroma, the second spreads a lowering
 * over the chroma pixels as a gain, and the third applies that gain in place. The first two want
 * luma already at the chroma's size, the third wants it at full size.
 */
#include "gpu/ops/colour_fit.h"

#include "gpu/launch.h"
#include "gpu/ops/pyramid.h"

namespace qohdr {

void ocl_colour_reach(const ClImage& luma, const ClImage& uv, float knee, float scale,
                      ClImage& cells, ClImage& levels) {
  QO_ASSERT((luma.type == CV_8UC1 || luma.type == kHalf) && uv.type == CV_8UC2);
  QO_ASSERT(same_size(luma, uv) && cells.type == CV_32FC4 && scale >= 1);
  QO_ASSERT(levels.type == CV_32FC2 && same_size(levels, cells));
  // The grid may overhang the chroma by no more than one cell on each axis. At a scale of 16 and a
  // chroma width of 100, 7 cells pass (112 <= 116) and 8 do not (128).
  QO_ASSERT(cells.width * scale <= uv.width + scale && cells.height * scale <= uv.height + scale);
  launch("kernel_colour_reach", pixels(cells), with_depth(luma), uv, uv.dims(), knee, scale, cells,
         levels, cells.dims());
}

void ocl_colour_fit_gain(const ClImage& luma, const ClImage& uv, const ClImage& lowering,
                         float knee, ClImage& gain) {
  QO_ASSERT((luma.type == CV_8UC1 || luma.type == kHalf) && uv.type == CV_8UC2);
  QO_ASSERT(same_size(luma, uv) && lowering.type == CV_32FC1 && gain.type == kHalf);
  QO_ASSERT(same_size(uv, gain));
  launch("kernel_colour_fit_gain", spans(gain), with_depth(luma), uv, lowering, lowering.dims(),
         knee, gain, gain.dims());
}

void ocl_apply_colour_fit(const ClImage& gain, ClImage& luma, ClImage& uv) {
  QO_ASSERT(gain.type == kHalf && uv.type == CV_8UC2 && same_size(gain, uv));
  QO_ASSERT((luma.type == CV_8UC1 || luma.type == kHalf) && reduced_size(luma.dims()) == uv.dims());
  launch("kernel_colour_fit_apply", spans(uv), with_depth(luma), luma.dims(), gain, uv, uv.dims());
}

}  // namespace qohdr

/*
 * Equalizes an 8-bit copy of the luma, divides the result by the original luma to get a gain for
 * each pixel, and multiplies the half-float luma by that gain and the chroma by a half-size copy
 * of it.
 */
#include "finish/local_contrast.h"

#include "finish/saturation.h"
#include "finish/tiled_equalize/w_clahe.h"
#include "gpu/ops/arithmetic.h"
#include "gpu/ops/convert.h"
#include "gpu/ops/equalize.h"
#include "gpu/ops/levels.h"
#include "gpu/ops/pyramid.h"

namespace qohdr {

bool ocl_clahe_detail_enhance(const HalfPlanes& src, HalfPlanes& dst, cv::Size tiles,
                              bool propagate_max, float thre1, float thre2) {
  constexpr float kChromaShare = 0.8f;  // of the luma's gain
  cv::Mat luma(src.y.dims(), CV_8UC1);
  ocl_convert_16fCli_to_8uMat(src.y, luma);
  W_CLAHE equalizer(tiles.width, tiles.height, propagate_max, thre1, thre2);
  if (!equalizer.apply(luma, luma)) return false;

  ClImage gain(src.y.dims(), kHalf);
  ocl_convert_8uMat_to_16fCli(luma, gain);
  ocl_divide(gain, src.y, gain);
  // With bounds of 0.5 and 2, a level that the equalizer lifts from 10 to 30 gains 2, not 3.
  ocl_clamp(gain, gain, thre1, thre2);
  ClImage chroma_gain(half_size(gain.dims()), kHalf);
  oclPyrDown(gain, chroma_gain);

  ocl_mul(src.y, gain, dst.y);
  oclDetailEqualize_uv(src.u, chroma_gain, dst.u, kChromaShare);
  oclDetailEqualize_uv(src.v, chroma_gain, dst.v, kChromaShare);
  return true;
}

}  // namespace qohdr

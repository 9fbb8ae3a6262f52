/*
 * Retoning writes to a newly allocated frame and leaves its input alone, while the blends change
 * the planes of the frame they are given.
 */
#include "deghost/repair.h"

#include "deghost/weight_ramp.h"
#include "gpu/ops/color.h"
#include "gpu/ops/mix.h"

namespace qohdr {

std::vector<ClImage> upload_curves(const ToneCurves& curves) {
  return std::vector<ClImage>(curves.begin(), curves.end());
}

GpuFrame retoned(const GpuFrame& frame, const ToneCurves& curves) {
  // The tables last only for this call; to retone several frames by the same curves, upload once
  // and use the other overload.
  return retoned(frame, upload_curves(curves));
}

GpuFrame retoned(const GpuFrame& frame, std::span<const ClImage> tables) {
  GpuFrame result = allocate_frame(frame.size());
  ocl_yuv_bgr_lut_yuv(*frame.y, *frame.uv, *result.y, *result.uv, tables);
  return result;
}

void blend_into(const GpuFrame& frame, const GpuFrame& replacement, const cv::Mat& weight) {
  // One upload serves both luma and chroma.
  const ClImage weight_image(weight);
  // The frame's plane goes second, as the one blended into.
  ocl_mix_y(*replacement.y, *frame.y, weight_image, kMixFactor);
  ocl_mix_uv(*replacement.uv, *frame.uv, weight_image, kMixFactor);
}

void blend_into_v2(const GpuFrame& frame, const GpuFrame& replacement, const cv::Mat& weight) {
  const ClImage weight_image(weight);
  ocl_mix_y_v2(*replacement.y, *frame.y, weight_image, kMixFactor);
  ocl_mix_uv_v2(*replacement.uv, *frame.uv, weight_image, kMixFactor);
}

}  // namespace qohdr

/*
 * Repairs frames 3, 1 and 0 of a burst, in that order. Each repair builds a replacement image,
 * judges on reduced copies where two images agree, and has `blend_into` mix the replacement into
 * the frame by that weight. Frame 0 is predicted from frame 1, so frame 1 has to be finished
 * first. The mask from frame 3 is returned.
 */
#include "deghost/channels.h"
#include "deghost/dynamic_weight.h"
#include "deghost/map_filters.h"
#include "deghost/paths/paths.h"
#include "deghost/regions.h"
#include "deghost/repair.h"
#include "deghost/source_weight.h"
#include "deghost/tone_residual.h"
#include "finish/denoise.h"
#include "image/brightness_curve.h"
#include "image/color_curves.h"
#include "neon/color.h"
#include "neon/morphology.h"
#include "neon/nv12.h"
#include "support/check.h"
#include "support/log.h"

namespace qohdr {
namespace {

// 255 where the luma of `dark`, in the tones of `light`, agrees with it.
cv::Mat still_luma_mask(const cv::Mat& light, const cv::Mat& dark) {
  // The comparison is strict: a difference of 29 gives 255, and 30 gives 0.
  constexpr int kMotionDifference = 30;
  cv::Mat curve;
  get_curve(light, dark, curve, true);
  cv::Mat difference;
  cv::absdiff(light, look_up(dark, curve), difference);
  return difference < kMotionDifference;
}

GpuFrame upload_enlarged(const cv::Mat& bgr, cv::Size size) {
  const cv::Mat nv12 = bgr2yuv_neon(bgr);
  return {make_cli_copy(enlarged(nv12_luma(nv12), size)),
          make_cli_copy(enlarged(nv12_chroma(nv12), size / 2))};
}

// What moved in frame 3 is painted over from its own surroundings, guided by frame 2. Returns where
// the two agree, at full size.
cv::Mat inpaint_frame_3(const Burst& burst) {
  constexpr int kInpaintRadius = 1;
  const cv::Mat still = still_luma_mask(burst.binned[2].luma(), burst.binned[3].luma());
  // Eroded as a copy because `still` is needed unchanged for the returned mask. Whatever becomes 0
  // in `sources` is filled by `myinpaint` like the moving pixels themselves.
  cv::Mat sources = still.clone();
  erode_rect_binary_8UC1(sources, kMarked, 3);
  // `myinpaint` writes into this image, and without the clone it would overwrite the burst's
  // binned pixels.
  cv::Mat inpainted = burst.binned[3].bgr.clone();
  myinpaint(inpainted, burst.binned[2].bgr, sources, kInpaintRadius);

  cv::Mat mask = enlarged(still, burst.size());
  blend_into(burst.frames[3], upload_enlarged(inpainted, burst.size()), repair_weight(mask));
  return mask;
}

// Frames 1 and 4 have the same exposure, so frame 4 needs only denoising to stand in.
void repair_frame_1_from_4(const Burst& burst, const cv::Mat& zsl_uv) {
  constexpr float kDenoiseStrength = 50;
  const GpuFrame& source = burst.frames[4];
  const cv::Mat& filtered = burst.binned[4].bgr;
  // Without `zsl_uv` the same image is passed twice; with it, frame 4's luma is binned again with
  // that chroma.
  const cv::Mat unfiltered =
      zsl_uv.empty() ? filtered : binned_by_4({source.y, make_cli_copy(zsl_uv)}).bgr;
  const cv::Mat agreement =
      get_src_weight_dynamic_thre_addtional_ref(filtered, burst.binned[1].bgr, unfiltered);

  const GpuFrame denoised{make_cli_like(*source.y), source.uv};
  ocl_denoise(*source.y, *denoised.y, nullptr, kDenoiseStrength);
  blend_into(burst.frames[1], denoised, repair_weight(agreement));
}

void repair_frame_0_from_1(const Burst& burst, WeightRamp ramp) {
  ToneCurves curves;
  get_curve_3_with_fix(burst.binned[0].bgr, burst.binned[1].bgr, curves, true);
  const ToneResidual residual(burst.binned[0], burst.binned[1], curves[0]);
  const GpuFrame prediction = residual.predict(burst.frames[1]);
  const cv::Mat agreement =
      get_src_weight_old(binned_by_8(prediction).bgr, residual.target_by_8(), ramp);
  blend_into(burst.frames[0], prediction, repair_weight(agreement));
}

}  // namespace

DarkMasks deghost_stagger_reference_0(Burst& burst, const cv::Mat& zsl_uv, WeightRamp ramp) {
  HDR_LOGD("DDDeghost using stagger ref = 0\n");
  QO_ASSERT(burst.count() >= 5);
  const cv::Mat mask = inpaint_frame_3(burst);
  repair_frame_1_from_4(burst, zsl_uv);
  // Frame 0's curves and residual come from this binned copy, while its prediction starts from the
  // full frame. Left stale, the copy would still show frame 1 before its repair.
  burst.binned[1] = binned_by_4(burst.frames[1]);
  repair_frame_0_from_1(burst, ramp);
  return {mask};
}

}  // namespace qohdr

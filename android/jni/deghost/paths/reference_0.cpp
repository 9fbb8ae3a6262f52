/*
 * Repairs a four-frame burst as a chain, in which each step fits curves that brighten a source
 * frame to its target, weighs where the two agree and blends the re-toned source into the target.
 * The analysis works on binned copies, the blending on the full frames, which change in place. The
 * second step reads what the first one wrote, so their order is fixed.
 */
#include "deghost/dynamic_weight.h"
#include "deghost/motion_masks.h"
#include "deghost/paths/paths.h"
#include "deghost/repaint_grain.h"
#include "deghost/repair.h"
#include "deghost/source_weight.h"
#include "finish/denoise.h"
#include "gpu/ops/filters.h"
#include "image/brightness_curve.h"
#include "image/color_curves.h"
#include "support/check.h"
#include "support/log.h"
#include "support/thread_pool.h"

namespace qohdr {
namespace {

// Frame 3 is about to be brightened, and its noise with it.
void clean_luma(ClImage& luma) {
  constexpr float kDenoiseStrength = 30;
  ClImage scratch(luma.dims(), CV_8UC1);
  ocl_median_blur3(luma, scratch);
  ocl_median_blur3(scratch, luma);
  ocl_boxBlur3(luma, scratch);
  ocl_denoise(scratch, luma, nullptr, kDenoiseStrength);
}

void repair_frame_1_from_3(const Burst& burst) {
  const cv::Mat& target = burst.binned[1].bgr;
  const cv::Mat& source = burst.binned[3].bgr;
  ToneCurves curves;
  cv::Mat agreement;
  TaskGroup analysis;
  // The task reads only the binned copies, so it can overlap the filtering of frame 3's full-size
  // luma. It fills `curves` and `agreement` by reference, so neither may be read before wait().
  analysis.run([&] {
    curves = fit_curves(target, source, ToneShift::kBrighten);
    agreement = get_src_weight_dynamic_thre(apply_curve_3(source, curves), target);
  });
  clean_luma(*burst.frames[3].y);
  analysis.wait();
  blend_matching_grain(burst.frames[1], retoned(burst.frames[3], curves), repair_weight(agreement));
}

// Frame 2 also takes the prediction where frame 1 is clipped and the two cannot be compared.
void repair_frame_2_from_1(const Burst& burst) {
  constexpr int kLevelTolerance = 1;
  // Over squared differences, so the ramp runs from about 3.5 to 12 levels.
  constexpr WeightRamp kSquaredLumaRamp{12, 144};
  // Binned anew, since `burst.binned[1]` is not updated after the repair of frame 1.
  const BinnedFrame source = binned_by_4(burst.frames[1]);
  const BinnedFrame& target = burst.binned[2];

  cv::Mat luma_curve;
  get_curve(target.luma(), source.luma(), luma_curve, true);
  // The map is 0 near white and 255 elsewhere, so the minimum forces the agreement to 0 there and
  // leaves the luma weight as it is everywhere else.
  const cv::Mat agreement = cv::min(
      get_src_weight_y(source.luma(), luma_curve, target.luma(), kLevelTolerance, kSquaredLumaRamp),
      get_oe_map(source.bgr));

  const ToneCurves curves = fit_curves(target.bgr, source.bgr, ToneShift::kBrighten);
  blend_matching_grain(burst.frames[2], retoned(burst.frames[1], curves), repair_weight(agreement));
}

}  // namespace

DarkMasks deghost_reference_0(const Burst& burst) {
  HDR_LOGD("deghost ref : 0\n");
  QO_ASSERT(burst.count() >= 4);
  repair_frame_1_from_3(burst);
  repair_frame_2_from_1(burst);
  return {burst.all_still()};
}

}  // namespace qohdr

#include "deghost/low_light/dark_frame.h"

#include "deghost/map_filters.h"
#include "deghost/motion_masks.h"
#include "deghost/repair.h"
#include "deghost/tone_curves.h"
#include "deghost/weight_ramp.h"
#include "gpu/ops/color.h"
#include "gpu/ops/levels.h"

namespace qohdr {
namespace {

// Full size: 128 where the reference is well exposed, 0 where it is not.
ClImage exposure_weight(const GpuFrame& reference, DarkRebuild rule) {
  ClImage brightest(reference.size(), CV_8UC1);
  ocl_get_max_frome_3channels(*reference.y, *reference.uv, brightest);
  ClImage weight(reference.size(), CV_8UC1);
  ocl_LUT_8UC1(brightest, ClImage(exposure_table(rule.full_level, rule.zero_level)), weight);
  return weight;
}

void replace_by_reference(const GpuFrame& dark, const GpuFrame& reference, const ToneCurves& curves,
                          const ClImage& weight) {
  const std::vector<ClImage> tables = upload_curves(curves);
  ocl_get_dark(*reference.y, *reference.uv, *dark.y, *dark.uv, weight, tables[0], tables[1],
               tables[2]);
}

}  // namespace

void rebuild_dark_frame(const GpuFrame& dark, const GpuFrame& reference, DarkRebuild rule) {
  const ClImage weight = exposure_weight(reference, rule);
  ToneCurves curves = fit_curves(quarter_bgr(dark), quarter_bgr(reference), ToneShift::kDarken);
  if (rule.fix_curves) fix_dark_curve_3(curves, kDarkCurveFixLevel);
  replace_by_reference(dark, reference, curves, weight);
}

void rebuild_flash_dark_frames(std::span<const GpuFrame> darks, const GpuFrame& reference) {
  constexpr int kMotionTolerance = 10;
  const ClImage well_exposed = exposure_weight(reference, kRebuildBelowHighlights);
  const cv::Mat ref_bgr = quarter_bgr(reference);
  for (const GpuFrame& dark : darks) {
    const cv::Mat dark_bgr = quarter_bgr(dark);
    cv::Mat weight =
        enlarged(repair_weight(get_mask_ll(ref_bgr, dark_bgr, kMotionTolerance)), dark.size());
    cv::max(weight, MappedMat(well_exposed), weight);
    replace_by_reference(dark, reference, fit_curves(dark_bgr, ref_bgr, ToneShift::kDarken),
                         ClImage(weight));
  }
}

}  // namespace qohdr

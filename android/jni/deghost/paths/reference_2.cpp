#include "deghost/channels.h"
#include "deghost/map_filters.h"
#include "deghost/paths/paths.h"
#include "deghost/repair.h"
#include "image/color_curves.h"
#include "support/check.h"
#include "support/log.h"

namespace qohdr {
namespace {

constexpr int kReference = 2;

cv::Mat dark_region_weight(const cv::Mat& ref_bgr) {
  constexpr int kDarkLevel = 120;
  constexpr int kBrightLevel = 150;
  cv::Mat weight = look_up(channel_max(ref_bgr), exposure_table(kDarkLevel, kBrightLevel));
  erode_square(weight, 3);
  return weight;
}

}  // namespace

void fill_from_reference_2(const Burst& burst, CurveFix curve_fix) {
  QO_ASSERT(burst.count() > kReference);
  HDR_LOGD("Begin deghost in\n");
  const cv::Mat& ref_bgr = burst.binned[kReference].bgr;
  const cv::Mat weight = dark_region_weight(ref_bgr);
  for (int i = 0; i < kReference; ++i) {
    ToneCurves curves;
    get_curve_3_front(burst.binned[i].bgr, ref_bgr, curves, false);
    if (curve_fix == CurveFix::kFlattenHighlights) fix_dark_curve_3(curves, kDarkCurveFixLevel);
    blend_into(burst.frames[i], retoned(burst.frames[kReference], curves), weight);
  }
  HDR_LOGD("Begin deghost out\n");
}

}  // namespace qohdr

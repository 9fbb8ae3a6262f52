#include "deghost/channels.h"
#include "deghost/dark_mask.h"
#include "deghost/dark_repaint.h"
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

// The re-toned reference stands in only where the reference is dark. Where it is bright or clipped,
// where the darker frames count most, a thing that moved would go into the fusion in two places.
// So each darker frame is judged against the reference, as the normal capture judges its dark
// frame, and repainted where it moved: from the other darker frame where that one is still, since
// it sees inside the reference's white too, and from the reference where both moved.
cv::Mat moved_from_reference(const Burst& burst, int i) {
  const BinnedFrame& reference = burst.binned[kReference];
  return normal_binned_dark_mask({burst.binned[i].bgr, reference.bgr, {}}, reference.luma(), false)
      .mask;
}

void repaint_moved_darker_frames(const Burst& burst) {
  const cv::Mat first_mask = moved_from_reference(burst, 0);
  const cv::Mat second_mask = moved_from_reference(burst, 1);
  // Frame 0 first, from frame 1 as it was aligned.
  repaint_moved_dark_frame(Burst({burst.frames[0], burst.frames[1]}),
                           cv::max(first_mask, ~second_mask));
  repaint_moved_dark_frame(Burst({burst.frames[0], burst.frames[kReference]}),
                           cv::max(first_mask, second_mask));
  repaint_moved_dark_frame(Burst({burst.frames[1], burst.frames[kReference]}), second_mask);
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
  repaint_moved_darker_frames(burst);
  HDR_LOGD("Begin deghost out\n");
}

}  // namespace qohdr

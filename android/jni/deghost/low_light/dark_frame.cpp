#include "deghost/low_light/dark_frame.h"

#include <opencv2/imgproc.hpp>

#include "deghost/channels.h"
#include "deghost/map_filters.h"
#include "deghost/motion_masks.h"
#include "deghost/repair.h"
#include "deghost/tone_curves.h"
#include "deghost/weight_ramp.h"
#include "gpu/ops/color.h"
#include "gpu/ops/levels.h"
#include "image/color_curves.h"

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

// Near white the rebuild holds the dark frame's own pixel within the reference's doubt, which is
// right where the two agree. Where a thing moved it keeps the thing itself, whenever the thing is
// not far darker than what the reference shows there, and a dark frame's ghost reaches the fusion.
// So within `moved` (0 to kFullWeight, binned), where it is as large as an object and has no
// thin parts, the dark frame first gives way to the reference in its tones, with the hue that the
// reference shows near white. Smaller areas, as along an edge a little off, keep the doubt.
void give_way_where_moved(const GpuFrame& dark, const GpuFrame& reference, const ToneCurves& curves,
                          const cv::Mat& moved) {
  constexpr int kHoleWindow = 5;     // binned pixels
  constexpr int kObjectWindow = 25;  // binned pixels
  constexpr int kSoftEdge = 3;       // binned pixels, the side of the square that softens it
  cv::Mat object = moved.clone();
  close_square(object, kHoleWindow);
  open_square(object, kObjectWindow);
  if (cv::countNonZero(object) == 0) return;
  box_mean(object, kSoftEdge);
  const GpuFrame prediction = retoned(reference, curves);
  ocl_reference_chroma_near_white(*reference.y, *reference.uv, *prediction.y, *prediction.uv);
  blend_into(dark, prediction, object);
}

// 255 where the two dark frames, binned, differ by more than a tone relation and some noise
// explain, over a few pixels and grown a little; empty unless there are two. Where the reference
// alone differs from a dark frame, that may be how it compresses its highlights, as over a hazy
// hill; where a thing moved, the dark frames differ from each other too.
cv::Mat dark_frames_differ(const std::vector<cv::Mat>& dark_bgr) {
  constexpr int kTolerance = 12;  // levels of the brighter dark frame
  constexpr int kMeanWindow = 9;  // binned pixels
  constexpr int kGrowth = 5;      // binned pixels
  if (dark_bgr.size() != 2) return {};
  cv::Mat darker = match_to_reference(dark_bgr[0], dark_bgr[1]);
  cv::Mat brighter = dark_bgr[1].clone();
  box_mean(darker, kMeanWindow);
  box_mean(brighter, kMeanWindow);
  cv::Mat differ = max_channel_difference(darker, brighter) > kTolerance;
  dilate_square(differ, kGrowth);
  return differ;
}

// How much fine detail a BGR image's luma holds about each pixel: the root mean square, over a
// window, of what a small box mean takes away. A smooth ramp holds none.
cv::Mat local_detail(const cv::Mat& bgr, int window) {
  constexpr int kDetailWindow = 5;  // binned pixels
  cv::Mat luma;
  cv::cvtColor(bgr, luma, cv::COLOR_BGR2GRAY);
  luma.convertTo(luma, CV_32F);
  cv::Mat smooth;
  cv::blur(luma, smooth, {kDetailWindow, kDetailWindow});
  cv::Mat detail = luma - smooth;
  cv::blur(detail.mul(detail), detail, {window, window});
  cv::sqrt(detail, detail);
  return detail;
}

// 255 where a dark frame strays from its prediction only in detail that the reference does not
// show: over a wide window the two agree in their means, the reference is smooth, and the
// prediction holds little of the dark frame's detail, as over water near white whose ripples moved
// between the exposures. A rebuild there would paste a flat, milky patch over ripples that are no
// ghost. A thing that moved differs in its mean, and so does the whole window about it.
cv::Mat only_detail_strays(const cv::Mat& reference, const cv::Mat& dark,
                           const cv::Mat& predicted) {
  constexpr int kMeanWindow = 25;        // binned pixels
  constexpr int kMeanTolerance = 16;     // levels of the dark frame
  constexpr int kDetailWindow = 9;       // binned pixels
  constexpr float kSmoothReference = 6;  // levels of detail
  constexpr float kLostDetail = 0.7f;    // of the dark frame's detail
  cv::Mat dark_mean = dark.clone();
  cv::Mat predicted_mean = predicted.clone();
  box_mean(dark_mean, kMeanWindow);
  box_mean(predicted_mean, kMeanWindow);
  cv::Mat means_differ = max_channel_difference(dark_mean, predicted_mean) > kMeanTolerance;
  dilate_square(means_differ, kMeanWindow);
  const cv::Mat smooth = local_detail(reference, kDetailWindow) < kSmoothReference;
  const cv::Mat flat =
      local_detail(predicted, kDetailWindow) < kLostDetail * local_detail(dark, kDetailWindow);
  return smooth & flat & ~means_differ;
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
  std::vector<cv::Mat> dark_bgr;
  for (const GpuFrame& dark : darks) dark_bgr.push_back(quarter_bgr(dark));
  const cv::Mat darks_differ = dark_frames_differ(dark_bgr);
  for (size_t i = 0; i < darks.size(); ++i) {
    const GpuFrame& dark = darks[i];
    const ToneCurves curves = fit_curves(dark_bgr[i], ref_bgr, ToneShift::kDarken);
    cv::Mat moved = repair_weight(get_mask_ll(ref_bgr, dark_bgr[i], kMotionTolerance));
    moved.setTo(0, only_detail_strays(ref_bgr, dark_bgr[i], apply_curve_3(ref_bgr, curves)));
    if (!darks_differ.empty()) give_way_where_moved(dark, reference, curves, moved & darks_differ);
    cv::Mat weight = enlarged(moved, dark.size());
    cv::max(weight, MappedMat(well_exposed), weight);
    replace_by_reference(dark, reference, curves, ClImage(weight));
  }
}

}  // namespace qohdr

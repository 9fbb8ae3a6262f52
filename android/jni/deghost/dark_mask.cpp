#include "deghost/dark_mask.h"

#include "deghost/channels.h"
#include "deghost/highlight_ghost.h"
#include "deghost/map_filters.h"
#include "deghost/pixel_kernels.h"
#include "deghost/tone_curves.h"

namespace qohdr {
namespace {

// When a pixel of the dark frame, in the reference's tones, may be used.
struct StillRule {
  int max_difference;   // up to this difference in every channel, it is still
  int highlight_level;  // from this level in any channel, the reference cannot judge it
  int highlight_trust;  // the mask's least value there
};

constexpr int kDifferenceWindow = 5;  // binned pixels, over which differences are averaged

constexpr StillRule kNormalRule{10, 245, 255};
constexpr StillRule kNormalZslRule{10, 230, 255};
constexpr StillRule kBokehRule{29, 250, 128};
constexpr StillRule kV2Rule{49, 240, 255};
constexpr StillRule kFromDiffRule{29, 250, 255};

cv::Mat still_mask(const cv::Mat& difference, const cv::Mat& ref_bgr, StillRule rule) {
  const cv::Mat highlights = channel_max(ref_bgr) >= rule.highlight_level;
  return (difference <= rule.max_difference) | (highlights & rule.highlight_trust);
}

// A clipped reference cannot judge what the dark frame shows there, and a curve fitted over the
// whole picture may miss a channel of it by many levels. But a thing that is darker than the
// reference in every channel, the unclipped ones too, stands in front of the highlight: it moved.
// Lone binned pixels of that kind are the texture of a glinting highlight, and are left alone.
cv::Mat without_dark_intruders(const cv::Mat& mask, const cv::Mat& matched_dark,
                               const cv::Mat& ref_bgr) {
  constexpr int kMaxShortfall = 24;  // levels; still pixels differ by 10 at most
  constexpr int kLeastIntruder = 3;  // binned pixels, the side of a square that fits into it
  cv::Mat shortfall;
  cv::subtract(ref_bgr, matched_dark, shortfall);
  cv::Mat intruders = channel_min(shortfall) > kMaxShortfall;
  erode_square(intruders, kLeastIntruder);
  dilate_square(intruders, kLeastIntruder);
  return mask & ~intruders;
}

cv::Mat smoothed_still_mask(const cv::Mat& matched_dark, const cv::Mat& ref_bgr, StillRule rule) {
  cv::Mat difference = max_channel_difference(matched_dark, ref_bgr);
  box_mean(difference, kDifferenceWindow);
  return still_mask(difference, ref_bgr, rule);
}

}  // namespace

void DiscardMeasures::record(exif_needed_info& debug_info) const {
  debug_info.is_discard_frame = is_discard_frame;
  debug_info.ghost_val = ghost_val;
  debug_info.global_ghost_val = global_ghost_val;
}

JudgedMask normal_binned_dark_mask(const BgrBracket& bracket, const cv::Mat& reference_luma,
                                   bool use_zsl_input) {
  const cv::Mat matched_dark = match_to_aligned_reference(bracket.dark, bracket.reference);
  cv::Mat difference(bracket.reference.size(), CV_8UC3);
  absdiff_8UC3_neon(bracket.reference, matched_dark, difference);
  const DiscardMeasures discard =
      use_zsl_input ? run_discard_test(bracket, reference_luma, difference) : DiscardMeasures{};
  // Compared pixel by pixel, a texture or a moving thing is a scatter of single pixels that pass
  // and fail, which lets a ghost through its holes; their neighbourhood decides together.
  cv::Mat largest = channel_max(difference);
  box_mean(largest, kDifferenceWindow);
  const cv::Mat still =
      still_mask(largest, bracket.reference, use_zsl_input ? kNormalZslRule : kNormalRule);
  cv::Mat mask = without_dark_intruders(still, matched_dark, bracket.reference);
  close_mask(mask);
  return {mask, discard.is_discard_frame, discard};
}

JudgedMask normal_dark_mask(const BgrBracket& bracket, const cv::Mat& reference_luma,
                            cv::Size frame_size, bool use_zsl_input) {
  const JudgedMask binned = normal_binned_dark_mask(bracket, reference_luma, use_zsl_input);
  return {enlarged(binned.mask, frame_size), binned.discard_dark_frame, binned.measures};
}

cv::Mat equal_exposure_mask(const cv::Mat& reference_luma, const cv::Mat& extra_luma,
                            cv::Size frame_size) {
  constexpr int kMotionDifference = 10;
  cv::Mat difference;
  cv::absdiff(extra_luma, reference_luma, difference);
  cv::Mat mask = difference < kMotionDifference;
  close_mask(mask);
  return enlarged(mask, frame_size);
}

cv::Mat bokeh_dark_mask(const cv::Mat& ref_bgr, const cv::Mat& dark_bgr, cv::Size frame_size) {
  return enlarged(smoothed_still_mask(match_to_reference(dark_bgr, ref_bgr), ref_bgr, kBokehRule),
                  frame_size);
}

JudgedMask deghost_darkmasks_v2(const BgrBracket& bracket, cv::Size frame_size,
                                int discard_enable) {
  const cv::Mat matched_dark = match_to_reference(bracket.dark, bracket.reference);
  const cv::Mat discarded = run_discard_test_v2(bracket, matched_dark, discard_enable >= 1);
  cv::Mat mask = smoothed_still_mask(matched_dark, bracket.reference, kV2Rule);
  close_mask(mask);
  if (!discarded.empty()) mask = cv::min(mask, ~discarded);
  return {enlarged(mask, frame_size), !discarded.empty()};
}

cv::Mat get_darkmask_from_diff(const cv::Mat& ref_bgr, const cv::Mat& dark_bgr,
                               cv::Size frame_size) {
  return enlarged(
      smoothed_still_mask(match_to_reference(dark_bgr, ref_bgr), ref_bgr, kFromDiffRule),
      frame_size);
}

}  // namespace qohdr

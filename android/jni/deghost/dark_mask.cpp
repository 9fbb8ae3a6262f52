#include "deghost/dark_mask.h"

#include <algorithm>
#include <opencv2/imgproc.hpp>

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

// Water, leaves in the wind and grass change their grain between the exposures without moving:
// pixel by pixel the frames differ, but over a wider neighbourhood the tone and the strength of
// the texture stay. Where the reference is bright, the dark frame's grain is what the photograph
// lacks, and such a change is trusted. A thing that moved brings another tone or another structure
// (a flat patch where there was grain, or the reverse), and a small one, which hardly shifts a
// wide neighbourhood, differs more from the reference than grain does. Where the reference is
// darker, the dark frame adds too little to be worth the doubt.
struct TextureRule {
  int window;              // binned pixels, the side of the neighbourhoods compared
  float max_tone_shift;    // levels, between the neighbourhoods' means in every channel
  float max_grain_ratio;   // between their standard deviations in every channel
  float grain_floor;       // levels added to both deviations, so that two flat patches are alike
  float least_brightness;  // the mean of the reference's brightest channel, from which it applies
  int thing_difference;    // levels, the mean largest difference from which a small thing moved
  int thing_reach;         // binned pixels, the side of the square around a thing left to the test
};

constexpr TextureRule kChangedGrain{33, 24, 3, 2, 190, 56, 5};

// The mean and the standard deviation of each channel around each pixel, CV_32FC3.
struct Neighbourhoods {
  cv::Mat mean;
  cv::Mat deviation;
};

Neighbourhoods neighbourhoods(const cv::Mat& bgr, int window) {
  cv::Mat values, mean, square_mean, deviation;
  bgr.convertTo(values, CV_32FC3);
  cv::blur(values, mean, {window, window});
  cv::blur(values.mul(values), square_mean, {window, window});
  cv::sqrt(cv::max(square_mean - mean.mul(mean), 0.0), deviation);
  return {mean, deviation};
}

// 255 where `matched_dark` shows the reference's grain changed in place; `difference` is the mean
// of their largest channel difference over kDifferenceWindow.
cv::Mat changed_grain(const cv::Mat& matched_dark, const cv::Mat& ref_bgr,
                      const cv::Mat& difference, TextureRule rule) {
  const Neighbourhoods dark = neighbourhoods(matched_dark, rule.window);
  const Neighbourhoods reference = neighbourhoods(ref_bgr, rule.window);
  cv::Mat mask(ref_bgr.size(), CV_8UC1);
  for (int y = 0; y < mask.rows; ++y) {
    const cv::Vec3f* dark_mean = dark.mean.ptr<cv::Vec3f>(y);
    const cv::Vec3f* dark_grain = dark.deviation.ptr<cv::Vec3f>(y);
    const cv::Vec3f* ref_mean = reference.mean.ptr<cv::Vec3f>(y);
    const cv::Vec3f* ref_grain = reference.deviation.ptr<cv::Vec3f>(y);
    uint8_t* out = mask.ptr<uint8_t>(y);
    for (int x = 0; x < mask.cols; ++x) {
      const cv::Vec3f& m = ref_mean[x];
      bool alike = std::max({m[0], m[1], m[2]}) >= rule.least_brightness;
      for (int c = 0; c < 3 && alike; ++c) {
        const float weaker = std::min(dark_grain[x][c], ref_grain[x][c]) + rule.grain_floor;
        const float stronger = std::max(dark_grain[x][c], ref_grain[x][c]) + rule.grain_floor;
        alike = std::abs(dark_mean[x][c] - m[c]) <= rule.max_tone_shift &&
                stronger <= rule.max_grain_ratio * weaker;
      }
      out[x] = alike ? kMarked : 0;
    }
  }
  cv::Mat things = difference > rule.thing_difference;
  dilate_square(things, rule.thing_reach);
  return mask & ~things;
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
      still_mask(largest, bracket.reference, use_zsl_input ? kNormalZslRule : kNormalRule) |
      changed_grain(matched_dark, bracket.reference, largest, kChangedGrain);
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

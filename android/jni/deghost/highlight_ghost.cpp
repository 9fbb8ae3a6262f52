#include "deghost/highlight_ghost.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "deghost/channels.h"
#include "deghost/map_filters.h"
#include "deghost/motion_masks.h"
#include "deghost/pixel_kernels.h"
#include "deghost/regions.h"
#include "image/brightness_band.h"
#include "image/frame_scale.h"
#include "neon/morphology.h"
#include "support/check.h"
#include "support/log.h"

namespace qohdr {
namespace {

// The mark of a region that is suppressed only if it touches a strong ghost.
constexpr int kWeakMark = 127;

// The reference counts as clipped for the discard tests from this level.
constexpr int kDiscardClipLevel = 251;

// The pixels that break the frames' order of brightness over a whole square around them.
cv::Mat broken_order(const BgrBracket& bracket, int window) {
  cv::Mat mask = get_rough_ghost(bracket.dark, bracket.reference, bracket.bright);
  erode_rect_binary_8UC1(mask, kMarked, window);
  return mask;
}

// The clipped reference pixels that differ clearly from the dark frame, and of which no channel
// lies in the range that the dark frame's level goes with elsewhere in the picture.
cv::Mat unexplained_highlights(const BgrBracket& bracket, const cv::Mat& matched_dark) {
  constexpr int kClearDifference = 26;
  constexpr int kBandBorder = 5;
  std::array<BrightnessBand, 3> bands;
  for (int c = 0; c < 3; ++c) {
    get_curve_hist2d(bracket.dark, bracket.reference, bands[c], kBandBorder, c);
  }
  const auto is_unexplained = [&](const cv::Vec3b& ref, const cv::Vec3b& dark) {
    if (max_channel(ref) < kDiscardClipLevel) return false;
    for (int c = 0; c < 3; ++c) {
      const auto [low, high] = bands[c][dark[c]];
      if (low <= ref[c] && ref[c] <= high) return false;
    }
    return true;
  };
  cv::Mat mask = mark_pixels(is_unexplained, bracket.reference, bracket.dark) &
                 (max_channel_difference(matched_dark, bracket.reference) >= kClearDifference);
  erode_rect_binary_8UC1(mask, kMarked, 3);
  return mask;
}

// CV_32FC1: 255 times the colour strength at the unexplained highlights, 0 elsewhere.
cv::Mat ghost_strength(const BgrBracket& bracket, const cv::Mat& matched_dark) {
  cv::Mat strength;
  unexplained_highlights(bracket, matched_dark).convertTo(strength, CV_32F);
  mat_mul_32FC1(strength, map_pixels<float>(colour_strength, matched_dark), strength);
  return strength;
}

// The suppression of the whole frame. It grows with the share of the picture, and with the share of
// its highlights, that the ghost covers.
int suppression_floor(const cv::Mat& ghost, const cv::Mat& over_exposed) {
  // Levels of the floor per level of the ghost's mean over the picture, at most kMaxForPicture.
  constexpr double kPictureGain = 10;
  constexpr double kMaxForPicture = 170;
  // Levels of the floor per unit of the ghost's sum over the highlights' sum, at most
  // kMaxForHighlights; the ghost is marked 255, the highlights kWeakMark.
  constexpr double kHighlightGain = 0.5 * kMarked;
  constexpr double kMaxForHighlights = 85;
  const double ghost_sum = cv::sum(ghost)[0];
  const double highlight_sum = cv::sum(over_exposed)[0];
  const double for_picture =
      std::min(ghost_sum / ghost.cols / ghost.rows * kPictureGain, kMaxForPicture);
  const double for_highlights =
      highlight_sum > 0 ? std::min(ghost_sum / highlight_sum * kHighlightGain, kMaxForHighlights)
                        : kMaxForHighlights;
  return static_cast<int>(for_picture + for_highlights);
}

// A colourful ghost takes with it every faint ghost and every highlight that it touches, so that no
// highlight is recovered only in part.
cv::Mat suppression_mask(const cv::Mat& strength, const cv::Mat& ref_bgr) {
  constexpr float kStrengthGain = 1.3f;
  constexpr int kStrongLevel = 121;
  constexpr int kTouchWindow = 25;
  constexpr int kSafetyWindow = 40;
  cv::Mat level(strength.size(), CV_32FC1);
  mat_mul_32FC1(strength, level, kStrengthGain);
  level.convertTo(level, CV_8U);

  cv::Mat strong = level >= kStrongLevel;
  dilate_rect_binary_8UC1(strong, kMarked, kTouchWindow);
  cv::Mat faint = (level >= 1) & kWeakMark;
  dilate_rect_binary_8UC1(faint, kWeakMark, kTouchWindow);
  cv::Mat over_exposed = get_overexposure(ref_bgr);
  erode_rect_binary_8UC1(over_exposed, kWeakMark, 3);
  dilate_rect_binary_8UC1(over_exposed, kWeakMark, kTouchWindow);

  cv::Mat mask = strong | faint | over_exposed;
  regions_union(mask);
  mask = mask == kMarked;
  const int floor = suppression_floor(mask, over_exposed);
  dilate_rect_binary_8UC1(mask, kMarked, kSafetyWindow);
  mask = cv::max(mask, floor);
  smooth_gaussian(mask, 7);
  return mask;
}

}  // namespace

DiscardMeasures run_discard_test(const BgrBracket& bracket, const cv::Mat& reference_luma,
                                 const cv::Mat& difference) {
  constexpr int kStrongDifference = 70;
  // Binned pixels of a frame of 2048 x 1536: the squares that a ghost must fill, the border that
  // is not counted, and how many pixels are still too few. All cover the same share of a larger
  // frame, so that a 12 MP capture and a 2 MP one of the same scene reach the same verdict.
  const FrameScale scale(reference_luma.size() * 4);
  const int margin = scale.length(30);
  const float max_ghost_value = static_cast<float>(scale.area(5) * kMarked);
  const float max_global_value = static_cast<float>(scale.area(1) * kMarked);
  cv::Mat clipped = reference_luma >= kDiscardClipLevel;
  erode_rect_binary_8UC1(clipped, kMarked, scale.odd(3));
  cv::Mat ghost = clipped & (channel_min(difference) > kStrongDifference);
  erode_rect_binary_8UC1(ghost, kMarked, scale.odd(5));

  const float ghost_value = interior_sum(ghost, margin);
  const float global_value = interior_sum(broken_order(bracket, scale.odd(11)), margin);
  HDR_LOGD("discard frame value %f %f\n", ghost_value, global_value);
  if (ghost_value <= max_ghost_value || global_value <= max_global_value) return {};
  return {.is_discard_frame = true, .ghost_val = ghost_value, .global_ghost_val = global_value};
}

cv::Mat run_discard_test_v2(const BgrBracket& bracket, const cv::Mat& matched_dark,
                            bool may_discard, const cv::Mat& repainted) {
  // Binned pixels of a frame of 2048 x 1536, as in the normal capture's test: the border that is
  // not counted, the ghost's strength that is still too little (two binned pixels of colour
  // strength 1), and the squares that a broken order must fill.
  const FrameScale scale(bracket.reference.size() * 4);
  const int margin = scale.length(5);
  const float max_ghost_value = static_cast<float>(scale.area(2) * kMarked);
  // Where the dark frame's own thing stood, the repaint replaces it: neither its colour nor the
  // order it breaks against the reference is a ghost.
  const auto outside_the_repaint = [&](const cv::Mat& mask) {
    if (repainted.empty()) return mask;
    cv::Mat outside = mask.clone();
    outside.setTo(0, repainted);
    return outside;
  };
  const cv::Mat strength = ghost_strength(bracket, matched_dark);
  const float ghost_value = interior_sum(outside_the_repaint(strength), margin);
  HDR_LOGD("GHOST VAL %f\n", ghost_value);
  const bool discard =
      may_discard && ghost_value > max_ghost_value &&
      interior_sum(outside_the_repaint(broken_order(bracket, scale.odd(5))), margin) > 0;
  if (!discard) return {};

  HDR_LOGD("DDDDISCARD FRAME!!!!\n");
  return suppression_mask(strength, bracket.reference);
}

float colour_strength(const cv::Vec3b& pixel) {
  constexpr float kGreyStrength = 0.2f;
  constexpr float kStrengthPerLevel = 0.01f;
  constexpr float kMaxStrength = 1.1f;
  constexpr float kRelativeFromLevel = 150;  // above it, the spread counts relative to the level
  const auto brightest = static_cast<float>(max_channel(pixel));
  const float spread =
      (brightest - min_channel(pixel)) / std::max(brightest / kRelativeFromLevel, 1.0f);
  return std::min(spread * kStrengthPerLevel + kGreyStrength, kMaxStrength);
}

cv::Mat get_overexposure(const cv::Mat& src) {
  constexpr int kOverExposedLevel = 220;
  QO_ASSERT(src.type() == CV_8UC3);
  std::array<float, kLevels> power{};
  for (int level = 0; level < kLevels; ++level)
    power[level] = static_cast<float>(std::pow(level, 5.0));
  const float limit = power[kOverExposedLevel] + power[kOverExposedLevel];
  return map_pixels(
      [&](const cv::Vec3b& p) {
        const float brightest_two = power[p[0]] + power[p[1]] + power[p[2]] - power[min_channel(p)];
        return brightest_two > limit ? kWeakMark : 0;
      },
      src);
}

}  // namespace qohdr

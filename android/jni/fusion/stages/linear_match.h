// A gain and an offset that bring the fused luma back to the reference's brightness: the offset
// removes the haze that the fusion left in the shadows, the gain restores the bright region.
// All images are eighth-size CV_8UC1 luma; `fused8` is the fused luma at that size.
#pragma once

#include <qohdr/qohdr.h>

#include <algorithm>
#include <limits>
#include <opencv2/core.hpp>
#include <string>

#include "fusion/statistics/held_colour.h"
#include "fusion/statistics/regions.h"
#include "fusion/statistics/thumbnails.h"
#include "gpu/cl_image.h"

namespace qohdr {

// Y' = Y + linear_mul * Y - linear_minus, and what it was derived from.
struct LinearMatch {
  RegionMeans bright;
  RegionMeans dark;
  int pos_5 = 0;        // the level below which the dark region lies
  float raw_minus = 0;  // the offset before its limits
  float linear_mul = 0;
  float linear_minus = 0;
  // The fused level below which apply_rolling_off() lets the tones fall in proportion to black
  // from where the line takes it, so that the offset does not crush them; 0 for none.
  float toe = 0;

  // Into the capture's debug record.
  void record(exif_needed_info& debug_info) const;

  // The gain increment that `apply` and `apply_rolling_off` take, given `max_mul`.
  float capped_mul(float max_mul) const { return std::min(linear_mul, max_mul); }

  // For the log; `bright_level` is where the bright region begins.
  std::string text(int bright_level = 255) const;

  // To a half-float image, with a gain increment of at most `max_mul`.
  void apply(ClImage& fused, float max_mul) const;

  // The same, but where the gain would lift highlights past white, they roll off instead: from a
  // knee on they bend towards white and keep their gradation.
  void apply_rolling_off(ClImage& fused, float max_mul) const;
  // The level to which it takes a fused `level`.
  float rolled_off(float level, float max_mul) const;
  static constexpr float kRollOffKnee = 216;  // grey levels of the result
};

// Makes `fused8` from a half-float image.
cv::Mat fused_thumbnail(const ClImage& fused, cv::Size size);

// The shares of the pixels that make up the regions.
inline constexpr double kDarkRegionShare = 0.05;
inline constexpr double kBrightRegionShare = 0.005;

struct MatchLimits {
  float haze_factor = 1.2f;  // offset for each level by which the fused shadows are too bright
  float min_minus = 0;
  float max_minus = 0;
  float min_mul = 0;
};

// The gain increment that matches a region once `minus` is taken off; `undefined` if none can.
float gain_to_match(const RegionMeans& region, float minus, float undefined = 0);

// The most that a match through the `bright` region may take off under `limits`: their
// `max_minus`, and a level short of the region's fused mean, so that a gain still matches it.
float largest_minus(const RegionMeans& bright, const MatchLimits& limits);

// Solves the match for two measured regions.
LinearMatch solve_match(const RegionMeans& bright, const RegionMeans& dark,
                        const MatchLimits& limits);

// The darkest pixels of a shadow frame, `kDarkRegionShare` of them: those below `below`.
struct DarkRegion {
  explicit DarkRegion(const cv::Mat& shadow_frame);
  int below = 0;  // grey levels
  cv::Mat mask;   // 255 on 0
};

// Matches in `bright_region`, a mask, and in `dark`.
LinearMatch match_regions(const cv::Mat& reference, const cv::Mat& fused8,
                          const cv::Mat& bright_region, const DarkRegion& dark,
                          const MatchLimits& limits);

// The same, in the darkest pixels of `shadow_frame`.
LinearMatch match_regions(const cv::Mat& reference, const cv::Mat& fused8,
                          const cv::Mat& bright_region, const cv::Mat& shadow_frame,
                          const MatchLimits& limits);

// The front camera's match: the mid-tones never end up brighter than the reference's.
LinearMatch match_mid_tones(const cv::Mat& reference, const cv::Mat& fused8,
                            const cv::Mat& mid_tones,
                            float min_minus = -std::numeric_limits<float>::infinity());

// Where colours that the reference clips below white and the middle frame holds make up much of
// the `mid_tones` that `match` was measured on, the lift of `match` (its gain, and an offset that
// brightens) is cut to the share that lift_kept_for_held_colour() keeps; it is never turned into a
// fall.
void hold_colour_below_white(const HeldColourFrames& colours, const cv::Mat& mid_tones,
                             const cv::Mat& fused8, float max_mul, LinearMatch& match);

// After deghosting has discarded the dark frame: measures in the highlights that were left without
// it, and corrects `fused`. Without a dark mask nothing is done.
LinearMatch match_after_discard(ClImage& fused, const cv::Mat& reference,
                                const cv::Mat& shadow_frame, const cv::Mat& dark_mask);

}  // namespace qohdr

// Fits the corrections that bring the tones of the fused luma back towards the reference's.
#pragma once

#include <opencv2/core.hpp>
#include <optional>

#include "fusion/statistics/face_lock.h"
#include "fusion/statistics/regions.h"
#include "gpu/cl_image.h"
#include "gpu/ops/tone_curve.h"

namespace qohdr {

// The middle anchor: the darkest 18 % of the reference, or its pixels around level 128. The latter
// are taken if the first frame is a bright one, or with `check_expo` if next to nothing is clipped.
// The face lock holds that choice. `first_ev` is the host's report for the first frame, in sixths
// of a stop.
RegionMeans calc_mid_tone_adjust(const cv::Mat& ev0, const cv::Mat& final,
                                 Face_relate_para& face_para, bool check_expo, float ev0_expo_area,
                                 int first_ev);

// An `intercept_cap` that marks the segment towards white.
inline constexpr float kUpperSegment = 256;

// The line from fused levels to the reference's between the anchors `pt1` and, above it, `pt2`, no
// flatter than `slope_floor`. A lower segment passes through `pt2` with an intercept of at most
// `intercept_cap`, an upper one through `pt1`. Clears `is_use_PWL` if the line is implausible.
ToneLine calc_evm_slope_intercept(const Face_relate_para& face_para, bool& is_use_PWL,
                                  RegionMeans pt2, RegionMeans pt1, float intercept_cap,
                                  float slope_floor);

// The largest gain that calc_mul_minus_adjust() gives, unless its caller allows more for
// recovered highlights.
inline constexpr float kMostHighlightGain = 0.15f;

// Where a gain bends below the brightest fused highlights, as with_highlights_rolled_off() says:
// nowhere, below the level of their brightest 0.1 %, or below the mean of their brightest 0.75 %,
// read in half float. The latter stays where it was as the pixels shift by a fraction of one, as
// they do between two takes of a scene: the few brightest pixels do not, and a level rounded to a
// whole one moves by one as they do, and the bend with it.
enum class HighlightRollOff { kNone, kBelowBrightestLevel, kBelowBrightestMean };

// Corrects the half-float `cli_final`, of any size, by an offset of at most `max_minus` that
// matches its shadows to the reference and a gain of at most 15 % that matches its highlights to
// the reference's, or, where the reference has clipped what the darkest frame holds well below it,
// a gain of at most `most_recovered_gain` (if larger) that takes them to 10 levels short of white.
// `roll_off` says where the gain bends below the brightest fused highlights. `ev_m18` and
// `ev_plus` are the darkest and the brightest exposure.
void calc_mul_minus_adjust(const cv::Mat& ev_m18, const cv::Mat& ev0, const cv::Mat& ev_plus,
                           ClImage& cli_final, float max_minus,
                           float most_recovered_gain = kMostHighlightGain,
                           HighlightRollOff roll_off = HighlightRollOff::kNone);

// Where the rising line `gain` would lift the fused level `top` above 245, the level up to which
// highlights keep their detail: `gain` up to the level that it takes to 200, and from there a
// flatter line that takes `top` to 245. Nothing where the gain leaves room.
std::optional<PiecewiseLine> with_highlights_rolled_off(ToneLine gain, float top);

}  // namespace qohdr

// Tone curves as the deghosting uses them: three 1 x 256 CV_8UC1 tables, for blue, green and red,
// that carry one exposure's levels to another's.
#pragma once

#include <opencv2/core.hpp>
#include <vector>

namespace qohdr {

using ToneCurves = std::vector<cv::Mat>;

// From this level on, a jump in a darkening curve is taken to come from clipped highlights.
inline constexpr int kDarkCurveFixLevel = 100;

enum class ToneShift { kDarken, kBrighten };

// The curves that carry the levels of `src` to those of `target`. Pixels with a channel at or above
// `level_limit` in either image are left out.
ToneCurves fit_curves(const cv::Mat& target, const cv::Mat& src, ToneShift shift,
                      int level_limit = 256);

// From this level on, a channel of the reference counts as clipped to darkening_curves().
inline constexpr int kDarkeningClip = 252;

// The curves that carry `reference` to the tones of the darker `dark`, aligned to it. A fit of the
// histograms says little where the reference is clipped, so there each channel takes the median of
// what `dark` shows at the reference's clipped pixels: the tone in which it sees their white.
ToneCurves darkening_curves(const cv::Mat& dark, const cv::Mat& reference);

// The curves that carry the reference to the bright frame. Where a large thing in the bright frame
// alone bends their fit, they are fitted again on the still pixels. The fixed curves stand in when
// the alignment found the frames too different for a fit, or when the fit is implausibly steep.
ToneCurves brightening_curves(const cv::Mat& bright, const cv::Mat& reference, bool global_ghost);

// The darker image `dark` in the tones of `reference`.
cv::Mat match_to_reference(const cv::Mat& dark, const cv::Mat& reference);

// The same for two aligned images, with each level of `dark` moved towards the median of what
// `reference` shows at its pixels, by a few levels at most. A match of the histograms alone errs
// where few pixels lie, as just below the reference's clipping; the bound keeps a large moving
// thing, which may own most pixels of its levels, from bending the curve onto itself.
cv::Mat match_to_aligned_reference(const cv::Mat& dark, const cv::Mat& reference);

// Keeps each level of each of `curves` within `most` levels of what `anchors` give that level.
void keep_within(ToneCurves& curves, const ToneCurves& anchors, int most);

// Ends each curve at its first step of more than one level from `start` on: it stays flat there.
void fix_dark_curve_3(ToneCurves& curve_3, int start);

}  // namespace qohdr

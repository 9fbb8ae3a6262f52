// The curves that bring one frame to another's tones, for the fill of the place that a darker
// frame's thing hid: the reference darkened to the frame's, and the other darker frame toned as it.
#pragma once

#include <opencv2/core.hpp>

#include "deghost/tone_curves.h"

namespace qohdr::zoom::hidden_fill {

// For each level of the target, the darkest level of a frame darker than it that `curve` brightens
// to that level or above: a CV_8UC1 table of kLevels.
cv::Mat darkening_curve(const cv::Mat& curve);

// `table`, a darkening curve fitted over the whole frame, refined by what the frame shows of the
// reference's levels at the pixels of `still` around the place, where it shows what the reference
// shows. Near white the reference keeps few levels for many of the frame's, and which of them a
// level stands for differs from place to place: a sky that a rock's edge dims a few levels below
// the reference's clipping stands in the frame some fifty levels brighter than the curve, fitted
// mostly on other bright things, takes that level to, and its fill came out in grey dots along the
// skyline. So each level that enough still pixels hold moves to the median that the frame shows
// there, by kMostRefinement levels at most; a level between two such takes their refinements in
// proportion, one beyond them the nearest. The curve keeps rising. From the levels at which the
// reference may clip a primary on, where the refined levels fall, each run of levels that falls
// takes the mean of their tones, weighted by the still pixels that hold them: a yellow whose red
// and green the reference clips stands a few levels below the reference's white, and the frame
// shows it far brighter than the white; held at the yellow's tone, the clipped white of a letter
// beside it, which the frame shows some fifteen levels darker, was filled that much too bright.
// Below them a level's tones are one thing's, and a level that falls rises to the one below it.
cv::Mat darkening_as_the_frame_shows(const cv::Mat& table, const cv::Mat& frame_y,
                                     const cv::Mat& reference, const cv::Mat& still);

// The reference's levels (CV_8UC1) as the darkening table reads them: near white, the median of
// the 3 x 3 pixels about each, where it lies within a dip of the noise of the pixel's own level.
// There the reference keeps few levels for many of the frame's, and two things that the frame
// shows a hundred levels apart may stand a level or two apart in the reference, its levels between
// them mixed of both, so that the table, true to what most pixels of each level show, falls off a
// cliff there: a dip of the reference's noise by a level or two took single pixels of a nearly
// white sky to the tone of a grey aircraft beside it, dark specks over the place. A pixel's level
// there is its neighbours'. A median farther off is another thing's, as at a corner of a white's
// fine grain, and the pixel keeps its own; below near white, where the table rises gently, the
// levels stay the reference's own too.
cv::Mat levels_as_the_table_reads_them(const cv::Mat& reference);

// The curves that darken `reference_bgr` (CV_8UC3) to the tones of `frame_bgr`, aligned to it,
// primary by primary, fitted on the pixels of `still` alone, where the frame shows what the
// reference shows. A darker exposure darkens each primary by its own curve, so one curve of the
// luma darkens a coloured pixel as it would a grey of its luma, and misses it by as much as the
// curve bends between its primaries' levels, or more where the reference clips one of them: a few
// levels, bright and dark parts of the place missed on opposite sides.
ToneCurves darkening_by_primary(const cv::Mat& frame_bgr, const cv::Mat& reference_bgr,
                                const cv::Mat& still);

// `other_bgr` brought to the tones of `frame_bgr`, both CV_8UC3 over the area, primary by primary,
// by a fit of their histograms: a thing in one of them alone moves them little, where a curve
// through the medians at its pixels takes the other frame's thing on a flat wall to the wall. The
// histograms are taken over `ground` (CV_8UC1), where neither frame shows its own thing, so far as
// it is given and holds a share of the area that a fit can stand on: each thing hides ground that
// the other frame shows, and where a disc hid most of a white lighthouse in one frame alone, the
// fit took the other's lighthouse some forty levels below the frame's.
cv::Mat matched_to_the_frame(const cv::Mat& frame_bgr, const cv::Mat& other_bgr,
                             const cv::Mat& ground);

// `other_bgr`, the other darker frame over the area in the frame's camera (CV_8UC3), brought to
// the tones of `frame_bgr` primary by primary, by curves through what both show at the pixels of
// `still`, where both show what the reference shows. The two darker frames clip little of what
// the reference clips, so each primary of the one carries to the other's by one curve, whatever
// the surface.
cv::Mat toned_as_the_frame(const cv::Mat& frame_bgr, const cv::Mat& other_bgr,
                           const cv::Mat& still);

}  // namespace qohdr::zoom::hidden_fill

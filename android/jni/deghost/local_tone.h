// The local tone of the dark frame's repaint: its error in the dark frame's still pixels near what
// moved, measured on a coarse grid and taken away from the repaint, and where the reference is
// white, a fill from the dark frame's own still white pixels nearby.
#pragma once

#include <opencv2/core.hpp>

#include "deghost/burst.h"
#include "image/clipped.h"

namespace qohdr {

class SquareMeans;  // deghost/square_means.h

// The reference's darkest channel from which the white fill starts to take over from the repaint's
// own tones; it takes over wholly at kNearWhiteLevel.
inline constexpr int kWhiteFillFrom = kClippedLevel;

// The mean of `values` (CV_32FC3) under `weight` (CV_32FC1, 0 to 1) near each pixel, added to
// `sum` (CV_32FC3) by `share` (CV_32FC1): it reaches from each pixel as far as it must for a
// quarter of a pixel's weight, and no further. `weight` holds some weight.
void add_local_mean(const cv::Mat& values, const cv::Mat& weight, const cv::Mat& share,
                    cv::Mat& sum);

// The curve is one for the whole picture, and near white, where a few levels of the reference
// hold much of the dark frame's range, it may miss a sky by tens of levels: the repaint would show
// as a flat patch in a graded sky. So where the dark frame moved, the prediction's error in its
// still pixels nearby, where the reference shows a like level, is taken away from it.
// `reference_darkest` is the reference's darkest channel; `matched_dark` is the binned dark frame
// as match_to_aligned_reference() matches it to the binned reference, or empty, and
// `reference_means` the binned reference's means, or null.
GpuFrame corrected_locally(const Burst& burst, GpuFrame prediction, const cv::Mat& mask,
                           const cv::Mat& moved, const cv::Mat& reference_darkest,
                           const cv::Mat& matched_dark, const SquareMeans* reference_means);

}  // namespace qohdr

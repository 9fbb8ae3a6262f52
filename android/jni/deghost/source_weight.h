// Agreement weights (see weight_ramp.h) with thresholds from the caller. Each builder measures a
// difference between two small images of one size, cleans or spreads it, and looks it up on a ramp.
#pragma once

#include <opencv2/core.hpp>

#include "deghost/tone_curves.h"
#include "deghost/weight_ramp.h"

namespace qohdr {

// The next four take their ramp over the square of the largest channel difference.

// Ignores specks narrower than three pixels, but not a long and thin run of full disagreement, the
// outline of a thing that the alignment set a little off, nor a patch of it that holds a square of
// two by two, a small block of a thing; trusts nothing where the reference is near white.
cv::Mat get_src_weight_old(const cv::Mat& ref_bgr, const cv::Mat& src_bgr, WeightRamp ramp);
// No capture calls this; its tests do.
cv::Mat get_src_weight_old_Q5(const cv::Mat& ref_bgr, const cv::Mat& src_bgr, WeightRamp ramp);

// Ignores specks as get_src_weight_old does, and spreads every other difference further. A lone
// cell in the shadows is mostly the reference's own grain, which the brightening curve multiplies;
// spread into a repair, it would paint that grain into the frame.
cv::Mat get_src_weight_old_v2(const cv::Mat& ref_bgr, const cv::Mat& src_bgr, WeightRamp ramp);

// Takes the difference as it is and smooths the weight.
// No capture calls this; its tests do.
cv::Mat get_src_weight_2x(const cv::Mat& ref_bgr, const cv::Mat& src_bgr, WeightRamp ramp);

// Compares only the channel in which the reference is brightest; the ramp is in grey levels. Trusts
// nothing where the reference is near white.
cv::Mat get_src_weight_largest_channel(const cv::Mat& ref_bgr, const cv::Mat& src_bgr,
                                       WeightRamp ramp);

// The same, with differences divided by `dark_div` (if it is 1 or more) where `dark_ref_bgr` is
// dark. `dump` writes the inputs and the weight as PNG files under the dump prefix.
cv::Mat get_src_weight_largest_channel(const cv::Mat& dark_ref_bgr, const cv::Mat& ref_bgr,
                                       const cv::Mat& src_bgr, bool dump, WeightRamp ramp,
                                       float dark_div);

// For two exposures: how many levels the target lies outside what `lut_3` predicts from the
// reference's brightest channel. Trusts nothing where the reference is near white.
// No capture calls this; its tests do.
cv::Mat get_src_weight_with_lut(const cv::Mat& ref_bgr, const cv::Mat& tar_bgr,
                                const ToneCurves& lut_3, WeightRamp ramp);

// For two luma planes: the squared distance of `ref` from what `curve` predicts for the levels
// within `tol` of `src`.
cv::Mat get_src_weight_y(const cv::Mat& src, const cv::Mat& curve, const cv::Mat& ref, int tol,
                         WeightRamp ramp);

// For noisy frames of one exposure: the signed difference is averaged before it is squared, so that
// noise cancels and motion does not. An odd last row or column is left out of the result.
cv::Mat get_src_weight(const cv::Mat& ref_bgr, const cv::Mat& src_bgr, WeightRamp ramp);

}  // namespace qohdr

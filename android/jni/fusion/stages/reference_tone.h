// The reference in the fused luma's tone. Where the second phase hands the reference's weight over
// to the fused luma, the two must show a smooth gradient alike: the reference is the brighter of
// the two in the highlights, and its share falls as it brightens, so a gradient that runs through
// the hand-over would rise more slowly there, or stand still, before the fused luma takes it on.
#pragma once

#include <opencv2/core.hpp>

#include "fusion/curves/curve_table.h"
#include "gpu/ops/pyramid.h"

namespace qohdr {

// Entry v is the mean of `fused` where `reference` shows v, rising with v: gaps between levels
// that too few pixels show are bridged in a straight line, and the ends carry the nearest offset
// from the identity, as do the levels from 250 up, where the reference clips. Both images are
// CV_8UC1 of one size. The identity if too few pixels show.
CurveTable fused_level_by_reference(const cv::Mat& reference, const cv::Mat& fused);

// The identity in the shadows and the mid-tones, the fused level by `fused_by_reference` from 250,
// where the reference clips, and a smooth passage between them over the reference's highlights.
// It rises, or holds its level where a fused tone far below the reference's would make it fall.
// White stays white: the blend hands the reference's clipped pixels over to the fused luma.
CurveTable highlights_in_fused_tone(const CurveTable& fused_by_reference);

// Gaussian pyramids of the reference and the fused luma, 8-bit, of one depth, from the same
// level. Returns the reference's through highlights_in_fused_tone(), measured on their level 1.
SharedPyramid reference_in_fused_tone(const SharedPyramid& reference, const SharedPyramid& fused);

}  // namespace qohdr

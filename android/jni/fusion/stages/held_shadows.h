// The fused luma in the reference's shadows. Where a shadow lies among highlights that the bright
// frame clips, the fusion takes the shadow's low frequencies from the coarse levels round it, which
// the darker frames rule, and the bright frame's fine levels carry only its steep edge against the
// clipped highlights: the shadow came out darker than the reference itself shows it. The bright
// frame, brighter than the reference, still holds a place that the reference shows in shadow.
#pragma once

#include <opencv2/core.hpp>

namespace qohdr {

// How far each level of `levels` (CV_8UC1) counts as a shadow: 1 up to 40, 0 from 64, smooth
// between them.
cv::Mat1f shadow_share(const cv::Mat& levels);

// How a regional shadow lift is measured and laid on. The shortfall and the shadows' share are
// blurred by a Gaussian of `sigma` pixels; the mean shortfall round a place is laid on by
// `laid_on(share)` of the blurred share there, and not at all where that share is below
// `least_share`, too little to measure on.
struct RegionalLiftSettings {
  double sigma;
  float least_share;
  float (*laid_on)(float share);
};

// The lift at each place that brings the shadows of `fused` towards the levels that `reference`
// gives them: the mean by which `fused` falls below `reference` over the shadows alone round the
// place, never a fall. Being the same for a shadow's dark and light pixels, it keeps the shadow's
// texture, and a highlight beside a shadow, which the fusion lowers on purpose, does not count as
// the shadow's shortfall. Both images are CV_8UC1 of one size.
cv::Mat1f regional_shadow_lift(const cv::Mat& fused, const cv::Mat& reference,
                               const RegionalLiftSettings& settings);

// Lifts `fused` where the reference is in shadow by the amount by which its local mean there falls
// below the reference's, measured over the shadows alone, at a quarter of the size. The fused
// detail stays, and nothing is lowered. Both images are CV_8UC1 of one size.
void keep_held_shadows(cv::Mat& fused, const cv::Mat& reference);

// The lift that keep_held_shadows() adds, as a CV_8UC1 image of their size; empty where it would
// be nought everywhere.
cv::Mat held_shadows_lift(const cv::Mat& fused, const cv::Mat& reference);

}  // namespace qohdr

// Agreement weights (see weight_ramp.h) that take their thresholds from the histogram of the very
// differences they weigh: the noisier a pair of frames, the more it may differ.
#pragma once

#include <array>
#include <opencv2/core.hpp>

#include "deghost/weight_ramp.h"
#include "image/levels.h"

namespace qohdr {

// The number of pixels at each level of difference.
using DifferenceHistogram = std::array<int, kLevels>;

// The ramp that starts just above the bulk of the differences, and the later the wider their tail.
WeightRamp dynamic_ramp(const DifferenceHistogram& histogram);

cv::Mat get_src_weight_dynamic_thre(const cv::Mat& ref_bgr, const cv::Mat& src_bgr);

// The same, but a source pixel agrees when it matches either of two references.
cv::Mat get_src_weight_dynamic_thre_addtional_ref(const cv::Mat& ref_bgr, const cv::Mat& src_bgr,
                                                  const cv::Mat& extra_ref_bgr);

}  // namespace qohdr

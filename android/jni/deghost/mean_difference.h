// Comparisons of two exposures after a mean transfer: the fine detail of one image is laid over the
// local mean of the other. What tone matching left of brightness and shading cancels that way;
// content that moved does not. All inputs are CV_8UC3 images of one size.
#pragma once

#include <opencv2/core.hpp>

#include "deghost/weight_ramp.h"

namespace qohdr {

// The smoothed largest channel difference after the transfer, less a noise allowance.
cv::Mat get_diff(const cv::Mat& ref_bgr, const cv::Mat& tar_bgr);

// The agreement weight (see weight_ramp.h) of `tar_bgr` and of `ref_bgr`, the reference in its
// tones. The ramp is in grey levels. Where the host reported the first frame at EV 0 (`first_ev`,
// in sixths of a stop), motion too coarse for the detail window counts as well.
cv::Mat get_src_weight_mean_diff(const cv::Mat& ref_bgr, const cv::Mat& tar_bgr, WeightRamp ramp,
                                 int first_ev);

// 255 where the dark frame differs from the reference by less than `diff_thre` or the reference is
// nearly clipped, 0 elsewhere.
// No capture calls this; its tests do.
cv::Mat get_mask_mean_diff_ev_10(const cv::Mat& mat_ev0, const cv::Mat& mat_ev_10, int diff_thre);

}  // namespace qohdr

// Ramps whose thresholds vary over the image. Masks and ghost maps run from 0 to 1 here.
#pragma once

#include <opencv2/core.hpp>

namespace qohdr {

// `thre_a` where the mask is 1, `thre_b` where it is 0; of the mask's type.
// No capture calls this; its tests do.
cv::Mat calc_flow_mask_thre_map(const cv::Mat& src, int thre_a, int thre_b);

// A CV_32F weight that is 128 where `diff` is `thre` and 0 where it is the value of `max_thre_map`,
// which may have any size. It is not clamped outside those two.
// No capture calls this; its tests do.
cv::Mat calc_src_weight_by_diff2(const cv::Mat& diff, int thre, const cv::Mat& max_thre_map);

}  // namespace qohdr

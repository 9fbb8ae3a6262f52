// How much of the reference's highlights the darker frame contradicts after the global warp.
#pragma once

#include <opencv2/core.hpp>

namespace qohdr {

// 255 for each pixel that lies deep inside such a region, away from the border. Both images are
// luma binned by 4, and `curve` gives `dark` the reference's brightness.
int measure_global_ghost(const cv::Mat& reference, const cv::Mat& dark, const cv::Mat& curve,
                         int camera_id);

}  // namespace qohdr

// Quick measures of what moved between two frames, taken on luma binned by 4.
#pragma once

#include <opencv2/core.hpp>

namespace qohdr {

// `frame` with the camera's motion against `reference` taken out, binned by 4; as it is if no
// homography is found.
cv::Mat globally_aligned_bin4(const cv::Mat& frame, const cv::Mat& reference,
                              const cv::Mat& reference_bin4);

// Whether the highlights of `reference` are elsewhere in `frame`, an equal exposure.
bool highlights_moved(const cv::Mat& frame, const cv::Mat& reference);

// These two weigh the largest region that moved, at 255 a binned pixel of a frame of 2048 x 1536. A
// region counts only where it holds a whole square of a set size. A larger frame is weighed shrunk
// to as many pixels across, so that a thing counts alike in any frame that it covers as much of.

// Between two different exposures, after a global alignment.
float global_motion_weight(const cv::Mat& darker, const cv::Mat& brighter);

// Between the global and the local alignment of one frame, both binned by 4.
float local_motion_weight(const cv::Mat& globally_aligned_bin4,
                          const cv::Mat& locally_aligned_bin4);

}  // namespace qohdr

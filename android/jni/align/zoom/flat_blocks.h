// Whether two aligned images share enough structure for their alignment to be trusted.
#pragma once

#include <opencv2/core.hpp>

namespace qohdr {

// The size at which the images are compared: 16x16 blocks of 16x16 pixels.
inline const cv::Size kFlatJudgementSize(256, 256);

// True when nearly all blocks are flat or disagree. `a` is the reference's side; the more of it is
// white, the more such blocks are excused. Both are CV_8UC1 and of one brightness.
bool judge_zoom_flat_blocks(const cv::Mat& a, const cv::Mat& b);

// The covariance of two blocks over the norm of the difference between their gradients.
float block_score_16x16(const cv::Mat1b& a, const cv::Mat1b& b, const cv::Mat1s& gx_difference,
                        const cv::Mat1s& gy_difference);

}  // namespace qohdr

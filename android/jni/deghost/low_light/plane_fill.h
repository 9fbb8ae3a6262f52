// A surface's tone where it was lost, as a plane fitted to the pixels about it that still show it.
#pragma once

#include <opencv2/core.hpp>

namespace qohdr {

// The tone that lenders (`lenders`, 255 or 0) give each pixel of `values`, as a plane fitted to
// them: the nearer lenders weigh more, over windows each twice as wide as the one before, so that a
// wide area takes at its middle what lies about it and at its edges what lies next to them, and a
// surface that darkens across the area, as a sky towards the horizon, darkens across it too,
// though its lenders lie on one side. `far_weight` of the lenders' fit over the whole area counts
// for what no window reaches. The slopes are held back where the lenders spread little along them,
// so that a narrow strip of lenders does not tilt the fill beyond what it shows. Returns BGR,
// float, at the pixels that `wanted` marks; the rest, which it does not solve for, stay nought.
// `values` is BGR in levels, `lenders` and `wanted` marks (CV_8UC1). The windows' means are, bit
// for bit, those that cv::blur() gives of the lenders' terms in double over the whole area.
cv::Mat plane_from_lenders(const cv::Mat& values, const cv::Mat& lenders, const cv::Mat& wanted,
                           double far_weight);

}  // namespace qohdr

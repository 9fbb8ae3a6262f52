// An NV12 frame is one CV_8UC1 image of 3H/2 rows: H rows of luma, then H/2 rows of (U, V) pairs,
// one pair for each 2x2 block of pixels; an odd H has (H - 1)/2 rows of chroma. The plane views
// share the frame's pixels.
#pragma once

#include <opencv2/core.hpp>

namespace qohdr {

// An uninitialised frame for a picture of the given size.
cv::Mat allocate_nv12(cv::Size picture);

cv::Mat nv12_luma(const cv::Mat& nv12);    // CV_8UC1, H x W
cv::Mat nv12_chroma(const cv::Mat& nv12);  // CV_8UC2, H/2 x W/2

// A new frame that holds copies of both planes.
cv::Mat join_nv12(const cv::Mat& y, const cv::Mat& uv);

}  // namespace qohdr

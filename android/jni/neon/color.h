// Full-range BT.601 conversion between NV12 and CV_8UC3 BGR, in fixed point. Whole vectors of a row
// use 16-bit arithmetic, which may be a level or two off; the columns that remain use 32 bits.
#pragma once

#include <opencv2/core.hpp>

#include "neon/rows.h"

namespace qohdr {

cv::Mat yuv2bgr_neon(const cv::Mat& nv12);
// y is CV_8UC1 with an even number of rows, uv CV_8UC2 with a pair for each 2x2 block.
cv::Mat yuv2bgr_neon(const cv::Mat& y, const cv::Mat& uv);

// Width and height are even. A 2x2 block takes the chroma of its top-left pixel.
cv::Mat bgr2yuv_neon(const cv::Mat& bgr);
// Writes a tightly packed frame to the start of nv12's buffer, whatever that image's shape.
void bgr2yuv_neon(const cv::Mat& bgr, cv::Mat& nv12);

// The luma that bgr2yuv_neon() gives of yuv2bgr_neon(y, uv) with each primary looked up in `curve`,
// a continuous CV_8UC1 table of 256, byte for byte, in one pass over the rows: no colour image or
// chroma is made. Width and height are even.
cv::Mat luma_of_primaries_looked_up_neon(const cv::Mat& y, const cv::Mat& uv, const cv::Mat& curve,
                                         neon::Workers workers = neon::Workers::kOpenCv);

}  // namespace qohdr

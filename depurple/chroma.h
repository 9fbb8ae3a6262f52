// Between 8-bit chroma (CV_8UC2) and the network's colour space (CV_32FC2). With the bytes read as
// Cb and Cr, its channels are 0.5 + (G - R) / 510 and 0.5 + (B - R) / 510, and are not clamped.
// The images may be views. Their size is that of the 8-bit chroma; the others may be larger.
#pragma once

#include <opencv2/core.hpp>

namespace qoa_deblur {

// Writes the same values to both `patch` and `float_uv`.
void toUVInputBuffer(const cv::Mat& src_uv, cv::Mat patch, cv::Mat float_uv);

// Decodes the network's `output`, truncating: an unchanged value comes back as its byte or one
// lower. The luma, which is twice as large, gets the change that the correction of `float_uv`
// implies when red is held. `src_y` and `dst_y` may be the same.
void parseUVOutput(const cv::Mat& output, cv::Mat dst_uv, const cv::Mat& src_y, cv::Mat dst_y,
                   const cv::Mat& float_uv);

// A plain scaling of the bytes to -0.5..0.5 and back, for images of one size. The way back
// truncates and saturates.
void prepareSrcUV(const cv::Mat& src_uv, cv::Mat dst);
void convertToOriUV(const cv::Mat& src, cv::Mat dst_uv);

}  // namespace qoa_deblur

// Blends of two 8-bit images under a CV_8UC1 weight map, one weight for all channels of a pixel.
// The caller allocates the destination, which may be one of the sources.
#pragma once

#include <opencv2/core.hpp>

namespace qohdr {

// The weight that gives src1 alone; 0 gives src2.
inline constexpr int kFullMixWeight = 128;

// (src1 * weight + src2 * (128 - weight)) / 128, rounded. The map covers at least the sources.
// No capture calls these; only mix_nv12_quarter_weight, which its tests run, and a benchmark do.
void mix_8UC1(const cv::Mat& src1, const cv::Mat& src2, const cv::Mat& weight, cv::Mat& dst);
void mix_8UC2(const cv::Mat& src1, const cv::Mat& src2, const cv::Mat& weight, cv::Mat& dst);
// The same, rounded down.
// No capture calls this; its tests do.
void mix_8UC3(const cv::Mat& src1, const cv::Mat& src2, const cv::Mat& weight, cv::Mat& dst);
// As mix_8UC1, with one weight for each 2x2 block.
// No capture calls this; its tests do.
void mix_8UC1_fast(const cv::Mat& src1, const cv::Mat& src2, const cv::Mat& weight, cv::Mat& dst);

}  // namespace qohdr

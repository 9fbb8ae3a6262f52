// Depth conversions. The caller gives the destination the source's size and channel count.
// "Wraps" means two's-complement arithmetic in the width of the factor.
// No capture calls what this file declares; its tests and benchmarks do.
#pragma once

#include <cstdint>
#include <opencv2/core.hpp>

namespace qohdr {

// x * scale + shift. Floats are truncated toward zero, and only the low bits are kept.
void convert_32F_to_16S(const cv::Mat& src_32F, cv::Mat& dst_16S, float scale, float shift);
void convert_16S_to_32F(const cv::Mat& src_16S, cv::Mat& dst_32F, float scale, float shift);
// x * scale + 0.5, likewise.
void convert_32F_to_8S(const cv::Mat& src_32F, cv::Mat& dst_8S, float scale);
void convert_8U_to_32F(const cv::Mat& src_8U, cv::Mat& dst_32F);

// x * factor + offset, which wraps.
void convert_8U_to_16S(const cv::Mat& src_8U, cv::Mat& dst_16S, int16_t factor, int16_t offset);
// No capture calls this; its tests do.
void convert_8S_to_16S(const cv::Mat& src_8S, cv::Mat& dst_16S, int16_t factor, int16_t offset);
void convert_8U_to_32S(const cv::Mat& src, cv::Mat& dst, int32_t factor, int32_t offset);

// x * factor + offset, which wraps and is then clamped to 0..255.
void convert_16S_to_8U(const cv::Mat& src_16S, cv::Mat& dst_8U, int16_t factor, int16_t offset);
void convert_32S_to_8U(const cv::Mat& src, cv::Mat& dst, int32_t factor, int32_t offset);

// No capture calls this; its tests do.
void convert_8S_to_8U_add_128(const cv::Mat& src_8S, cv::Mat& dst_8U);
void convert_8U_to_8S_sub_128(const cv::Mat& src_8U, cv::Mat& dst_8S);
// Keeps the bit pattern: -1 becomes 255.
// No capture calls this; its tests do.
void convert_8S_to_8U(const cv::Mat& src_8S, cv::Mat& dst_8U);

}  // namespace qohdr

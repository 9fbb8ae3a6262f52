// Element-wise arithmetic on continuous images of one size. The caller allocates the destination,
// which may be one of the sources.
// No capture calls what this file declares but square_8U_to_16U_neon; its tests do.
#pragma once

#include <cstdint>
#include <opencv2/core.hpp>

namespace qohdr {

void myadd_32F(const cv::Mat& src1, const cv::Mat& src2, cv::Mat& dst);
void myadd_32S(const cv::Mat& src1, const cv::Mat& src2, cv::Mat& dst);  // wraps
void myadd_16S(const cv::Mat& src1, const cv::Mat& src2, cv::Mat& dst);  // saturates
void myqadd_8U(const cv::Mat& src1, const cv::Mat& src2, cv::Mat& dst);  // saturates

// src1 - src2; the integer forms saturate.
void mysub_32F(const cv::Mat& src1, const cv::Mat& src2, cv::Mat& dst);
void mysub_32S(const cv::Mat& src1, const cv::Mat& src2, cv::Mat& dst);
void mysub_16S(const cv::Mat& src1, const cv::Mat& src2, cv::Mat& dst);
void mysub_8S(const cv::Mat& src1, const cv::Mat& src2, cv::Mat& dst);
// max(value - src, 0)
void mysub_8U(uint8_t value, const cv::Mat& src, cv::Mat& dst);

void mymul_32S(const cv::Mat& src1, const cv::Mat& src2, cv::Mat& dst);  // wraps
void mymul_16S(const cv::Mat& src1, const cv::Mat& src2, cv::Mat& dst);  // wraps

// src1 times Arm's estimate of 1 / src2, which is good to 1/256: 1 / 1 gives 0.998. Only the
// elements after the last full group of four are divided exactly.
void mydivide_32F(const cv::Mat& src1, const cv::Mat& src2, cv::Mat& dst);

void mymax_8U(const cv::Mat& src1, const cv::Mat& src2, cv::Mat& dst);
void myabs_8S(const cv::Mat& src, cv::Mat& dst);  // -128 stays -128

// dst += src1 * src2 on one channel. An integer dst is twice as wide as the sources, and wraps.
void mymuladd_32F(const cv::Mat& src1, const cv::Mat& src2, cv::Mat& dst);
void mymuladd_16S(const cv::Mat& src1, const cv::Mat& src2, cv::Mat& dst);
void mymuladd_8S(const cv::Mat& src1, const cv::Mat& src2, cv::Mat& dst);
void mymuladd_8U(const cv::Mat& src1, const cv::Mat& src2, cv::Mat& dst);
// The same for two channels in src1 and dst; src2's one channel scales both.
void mymuladd2_16S(const cv::Mat& src1, const cv::Mat& src2, cv::Mat& dst);
void mymuladd2_8S(const cv::Mat& src1, const cv::Mat& src2, cv::Mat& dst);

// These two also take views. The square is exact; the sum saturates.
void square_8U_to_16U_neon(const cv::Mat& a, cv::Mat& dst);
void add_8U_to_16U(const cv::Mat& src_8U, cv::Mat& src_16U);

// Shifts by floor(log2(scale)) bits: products wrap, quotients round down. A scale of 1 is refused
// for any image that fills a 128-bit vector.
void myscalemul_16S(const cv::Mat& src1, int16_t scale, cv::Mat& dst);
void myscalemul_32S(const cv::Mat& src1, int16_t scale, cv::Mat& dst);
void myscaledivide_16S(const cv::Mat& src1, int16_t scale, cv::Mat& dst);
void myscaledivide_32S(const cv::Mat& src1, int16_t scale, cv::Mat& dst);
void myscaledivide_8U(const cv::Mat& src1, uint8_t scale, cv::Mat& dst);
void myscaledivide_16U(const cv::Mat& src1, uint16_t scale, cv::Mat& dst);

}  // namespace qohdr

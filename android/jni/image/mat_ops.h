// One entry for each element-wise operation: it picks the kernel of neon/arithmetic.h by the depth
// of its first operand. Operands are continuous, and the caller allocates the destination.
// No capture calls what this file declares. The CPU fusion, the CPU denoising and the detail boost
// call some of it, and their tests run those; the notes below say who calls the rest.
#pragma once

#include <cstdint>
#include <opencv2/core.hpp>

namespace qohdr {

void myadd(const cv::Mat& src1, const cv::Mat& src2, cv::Mat& dst);  // 16S, 32S, 32F
void mysub(const cv::Mat& src1, const cv::Mat& src2, cv::Mat& dst);  // 8S, 16S, 32S, 32F
// No capture calls this; its tests do.
void mymultiply(const cv::Mat& src1, const cv::Mat& src2, cv::Mat& dst);  // 16S, 32S
void mydivide(const cv::Mat& src1, const cv::Mat& src2, cv::Mat& dst);    // 32F, good to 1/256
void mymuladd(const cv::Mat& src1, const cv::Mat& src2, cv::Mat& dst);    // 8S, 16S, 32F
// No capture calls this; its tests do.
void mymuladd2(const cv::Mat& src1, const cv::Mat& src2, cv::Mat& dst);  // 8S, 16S

// By the largest power of two not above scale; 16S and 32S.
void myscaledivide(const cv::Mat& src1, int scale, cv::Mat& dst);
// No capture calls this; its tests do.
void myscalemul(const cv::Mat& src1, int scale, cv::Mat& dst);

// src * alpha + beta, rounded and saturated, into the start of dst's buffer; its header is kept.
// No capture calls these; their tests do.
void myconvert_to_32F(const cv::Mat& src, cv::Mat& dst, float alpha, float beta);
void myconvert_to_8U(const cv::Mat& src, cv::Mat& dst, float alpha, float beta);

// The conversions of neon/convert.h.
// No capture calls these; only the interface keeps them.
void myconvert_32F_to_16S(const cv::Mat& src, cv::Mat& dst, float alpha, float beta);
void myconvert_32F_to_8S(const cv::Mat& src, cv::Mat& dst, float alpha);
void myconvert_8U_to_32F(const cv::Mat& src, cv::Mat& dst);
void myconvert_8U_to_16S(const cv::Mat& src, cv::Mat& dst, int16_t alpha, int16_t beta);
void myconvert_16S_to_8U(const cv::Mat& src, cv::Mat& dst, int16_t alpha, int16_t beta);
void myconvert_8U_to_32S(const cv::Mat& src, cv::Mat& dst, int alpha, int beta);
void myconvert_32S_to_8U(const cv::Mat& src, cv::Mat& dst, int alpha, int beta);

// Operations that OpenCV carries out; these allocate their destination. The CPU denoising converts
// and denoises through them, the detail boost blurs.
void myconvertTo(const cv::Mat& src, cv::Mat& dst, int rtype, double alpha, double beta);
void myGaussianBlur(const cv::Mat& src, cv::Mat& dst, const cv::Size& ksize, double sigmaX,
                    double sigmaY, int borderType);
void myfastNlMeansDenoising(const cv::Mat& src, cv::Mat& dst, float h, int templateWindowSize,
                            int searchWindowSize);
// No capture calls these; only the interface keeps them.
void mymatmax(const cv::Mat& a, const cv::Mat& b, cv::Mat& dst);
void mymatmin(const cv::Mat& a, const cv::Mat& b, cv::Mat& dst);

}  // namespace qohdr

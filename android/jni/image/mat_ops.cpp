#include "image/mat_ops.h"

#include <opencv2/imgproc.hpp>
#include <opencv2/photo.hpp>

#include "neon/arithmetic.h"
#include "neon/convert.h"
#include "support/check.h"

namespace qohdr {
namespace {

using ScaleKernel = void(const cv::Mat&, int16_t, cv::Mat&);

// The kernels take a 16-bit scale, and refuse a scale of 1.
void scale_with(ScaleKernel* kernel, const cv::Mat& src1, int scale, cv::Mat& dst) {
  QO_ASSERT(scale <= INT16_MAX);
  if (scale != 1) return kernel(src1, cv::saturate_cast<int16_t>(scale), dst);
  QO_ASSERT(src1.size() == dst.size() && src1.type() == dst.type());
  src1.copyTo(dst);
}

void convert_into_buffer(const cv::Mat& src, cv::Mat& dst, int depth, float alpha, float beta) {
  const int type = CV_MAKETYPE(depth, src.channels());
  QO_ASSERT(dst.isContinuous() && dst.total() * dst.elemSize() >= src.total() * CV_ELEM_SIZE(type));
  // The buffer may be the source's own.
  const cv::Mat source = src.datastart == dst.datastart ? src.clone() : src;
  source.convertTo(cv::Mat(src.size(), type, dst.data), depth, alpha, beta);
}

}  // namespace

void myadd(const cv::Mat& src1, const cv::Mat& src2, cv::Mat& dst) {
  QO_ASSERT(src1.depth() == CV_32F || src1.depth() == CV_16S || src1.depth() == CV_32S);
  if (src1.depth() == CV_16S) return myadd_16S(src1, src2, dst);
  if (src1.depth() == CV_32S) return myadd_32S(src1, src2, dst);
  myadd_32F(src1, src2, dst);
}

void mysub(const cv::Mat& src1, const cv::Mat& src2, cv::Mat& dst) {
  QO_ASSERT(src1.depth() == CV_32F || src1.depth() == CV_16S || src1.depth() == CV_32S ||
            src1.depth() == CV_8S);
  if (src1.depth() == CV_8S) return mysub_8S(src1, src2, dst);
  if (src1.depth() == CV_16S) return mysub_16S(src1, src2, dst);
  if (src1.depth() == CV_32S) return mysub_32S(src1, src2, dst);
  mysub_32F(src1, src2, dst);
}

void mymultiply(const cv::Mat& src1, const cv::Mat& src2, cv::Mat& dst) {
  QO_ASSERT(src1.depth() == CV_32S || src1.depth() == CV_16S);
  if (src1.depth() == CV_16S) return mymul_16S(src1, src2, dst);
  mymul_32S(src1, src2, dst);
}

void mydivide(const cv::Mat& src1, const cv::Mat& src2, cv::Mat& dst) {
  QO_ASSERT(src1.depth() == CV_32F);
  mydivide_32F(src1, src2, dst);
}

void mymuladd(const cv::Mat& src1, const cv::Mat& src2, cv::Mat& dst) {
  QO_ASSERT(src1.depth() == CV_16S || src1.depth() == CV_8S || src1.depth() == CV_32F);
  if (src1.depth() == CV_8S) return mymuladd_8S(src1, src2, dst);
  if (src1.depth() == CV_16S) return mymuladd_16S(src1, src2, dst);
  mymuladd_32F(src1, src2, dst);
}

void mymuladd2(const cv::Mat& src1, const cv::Mat& src2, cv::Mat& dst) {
  QO_ASSERT(src1.depth() == CV_16S || src1.depth() == CV_8S);
  if (src1.depth() == CV_8S) return mymuladd2_8S(src1, src2, dst);
  mymuladd2_16S(src1, src2, dst);
}

void myscaledivide(const cv::Mat& src1, int scale, cv::Mat& dst) {
  QO_ASSERT(src1.depth() == CV_16S || src1.depth() == CV_32S);
  scale_with(src1.depth() == CV_16S ? myscaledivide_16S : myscaledivide_32S, src1, scale, dst);
}

void myscalemul(const cv::Mat& src1, int scale, cv::Mat& dst) {
  QO_ASSERT(src1.depth() == CV_16S || src1.depth() == CV_32S);
  scale_with(src1.depth() == CV_16S ? myscalemul_16S : myscalemul_32S, src1, scale, dst);
}

void myconvert_to_32F(const cv::Mat& src, cv::Mat& dst, float alpha, float beta) {
  convert_into_buffer(src, dst, CV_32F, alpha, beta);
}

void myconvert_to_8U(const cv::Mat& src, cv::Mat& dst, float alpha, float beta) {
  convert_into_buffer(src, dst, CV_8U, alpha, beta);
}

void myconvert_32F_to_16S(const cv::Mat& src, cv::Mat& dst, float alpha, float beta) {
  convert_32F_to_16S(src, dst, alpha, beta);
}

void myconvert_32F_to_8S(const cv::Mat& src, cv::Mat& dst, float alpha) {
  convert_32F_to_8S(src, dst, alpha);
}

void myconvert_8U_to_32F(const cv::Mat& src, cv::Mat& dst) { convert_8U_to_32F(src, dst); }

void myconvert_8U_to_16S(const cv::Mat& src, cv::Mat& dst, int16_t alpha, int16_t beta) {
  convert_8U_to_16S(src, dst, alpha, beta);
}

void myconvert_16S_to_8U(const cv::Mat& src, cv::Mat& dst, int16_t alpha, int16_t beta) {
  convert_16S_to_8U(src, dst, alpha, beta);
}

void myconvert_8U_to_32S(const cv::Mat& src, cv::Mat& dst, int alpha, int beta) {
  convert_8U_to_32S(src, dst, alpha, beta);
}

void myconvert_32S_to_8U(const cv::Mat& src, cv::Mat& dst, int alpha, int beta) {
  convert_32S_to_8U(src, dst, alpha, beta);
}

void myconvertTo(const cv::Mat& src, cv::Mat& dst, int rtype, double alpha, double beta) {
  src.convertTo(dst, rtype, alpha, beta);
}

void mymatmax(const cv::Mat& a, const cv::Mat& b, cv::Mat& dst) { dst = cv::max(a, b); }

void mymatmin(const cv::Mat& a, const cv::Mat& b, cv::Mat& dst) { dst = cv::min(a, b); }

void myGaussianBlur(const cv::Mat& src, cv::Mat& dst, const cv::Size& ksize, double sigmaX,
                    double sigmaY, int borderType) {
  cv::GaussianBlur(src, dst, ksize, sigmaX, sigmaY, borderType);
}

void myfastNlMeansDenoising(const cv::Mat& src, cv::Mat& dst, float h, int templateWindowSize,
                            int searchWindowSize) {
  cv::fastNlMeansDenoising(src, dst, h, templateWindowSize, searchWindowSize);
}

}  // namespace qohdr

/*
 * Gives the arithmetic and conversion kernels one entry point for each operation. The arithmetic
 * functions choose a kernel by the depth of src1 through of_depth, and the scaling ones then pass
 * through scale_with. The conversions either call a fixed kernel, or go through
 * convert_into_buffer, which writes into memory that the caller owns. The last few hand over to
 * OpenCV.
 */
#include "image/mat_ops.h"

#include <initializer_list>
#include <opencv2/imgproc.hpp>
#include <opencv2/photo.hpp>
#include <string>

#include "neon/arithmetic.h"
#include "neon/convert.h"
#include "support/check.h"

namespace qohdr {
namespace {

using BinaryKernel = void(const cv::Mat& src1, const cv::Mat& src2, cv::Mat& dst);
using ScaleKernel = void(const cv::Mat&, int16_t, cv::Mat&);

// Pairs a depth code such as CV_16S with the function that handles it, for the lists given to
// of_depth.
template <typename Kernel>
struct KernelOfDepth {
  int depth;
  Kernel* kernel;
};

// The kernel for the depth of `src`; a depth that none of them takes is refused.
template <typename Kernel>
Kernel* of_depth(std::initializer_list<KernelOfDepth<Kernel>> kernels, const cv::Mat& src) {
  // Looks at the depth alone. The channels, the sizes and the second operand are left to the
  // kernel.
  for (const auto& [depth, kernel] : kernels) {
    if (depth == src.depth()) return kernel;
  }
  QO_FAIL("no kernel takes the depth " + std::to_string(src.depth()));
}

// The kernels take a 16-bit scale, and refuse a scale of 1.
void scale_with(ScaleKernel* kernel, const cv::Mat& src1, int scale, cv::Mat& dst) {
  QO_ASSERT(scale <= INT16_MAX);
  if (scale != 1) return kernel(src1, cv::saturate_cast<int16_t>(scale), dst);
  // copyTo would quietly reallocate a dst of another size or type. The check makes sure that the
  // result lands in the memory the caller passed.
  QO_ASSERT(src1.size() == dst.size() && src1.type() == dst.type());
  src1.copyTo(dst);
}

// Treats dst as raw memory: its header keeps the size and type it came with, so the caller must
// know that the bytes now hold an image of src's size in the new depth.
void convert_into_buffer(const cv::Mat& src, cv::Mat& dst, int depth, float alpha, float beta) {
  const int type = CV_MAKETYPE(depth, src.channels());
  // Compares bytes, not shapes: a 4 x 4 CV_8UC3 source converted to CV_32F needs 4 * 4 * 12 = 192
  // bytes, in whatever type dst has.
  QO_ASSERT(dst.isContinuous() && dst.total() * dst.elemSize() >= src.total() * CV_ELEM_SIZE(type));
  // The buffer may be the source's own.
  const cv::Mat source = src.datastart == dst.datastart ? src.clone() : src;
  // The temporary header already has the right size and type, so convertTo fills dst.data and
  // doesn't allocate. A shared buffer needs the copy above because widening overwrites pixels not
  // yet read: the first float covers the first four bytes.
  source.convertTo(cv::Mat(src.size(), type, dst.data), depth, alpha, beta);
}

}  // namespace

void myadd(const cv::Mat& src1, const cv::Mat& src2, cv::Mat& dst) {
  // BinaryKernel is spelled out since a nested braced list gives the compiler nothing to deduce it
  // from.
  const auto kernel =
      of_depth<BinaryKernel>({{CV_16S, myadd_16S}, {CV_32S, myadd_32S}, {CV_32F, myadd_32F}}, src1);
  kernel(src1, src2, dst);
}

void mysub(const cv::Mat& src1, const cv::Mat& src2, cv::Mat& dst) {
  const auto kernel = of_depth<BinaryKernel>(
      {{CV_8S, mysub_8S}, {CV_16S, mysub_16S}, {CV_32S, mysub_32S}, {CV_32F, mysub_32F}}, src1);
  kernel(src1, src2, dst);
}

void mymultiply(const cv::Mat& src1, const cv::Mat& src2, cv::Mat& dst) {
  // Only 16-bit and 32-bit integers have a kernel here; float images are refused.
  const auto kernel = of_depth<BinaryKernel>({{CV_16S, mymul_16S}, {CV_32S, mymul_32S}}, src1);
  kernel(src1, src2, dst);
}

void mydivide(const cv::Mat& src1, const cv::Mat& src2, cv::Mat& dst) {
  // Float is the only depth taken, and integer images end in of_depth's failure.
  const auto kernel = of_depth<BinaryKernel>({{CV_32F, mydivide_32F}}, src1);
  kernel(src1, src2, dst);
}

void mymuladd(const cv::Mat& src1, const cv::Mat& src2, cv::Mat& dst) {
  // dst reaches the kernel just as the caller passed it; nothing is allocated or cleared on the
  // way.
  const auto kernel = of_depth<BinaryKernel>(
      {{CV_8S, mymuladd_8S}, {CV_16S, mymuladd_16S}, {CV_32F, mymuladd_32F}}, src1);
  kernel(src1, src2, dst);
}

void mymuladd2(const cv::Mat& src1, const cv::Mat& src2, cv::Mat& dst) {
  const auto kernel =
      of_depth<BinaryKernel>({{CV_8S, mymuladd2_8S}, {CV_16S, mymuladd2_16S}}, src1);
  kernel(src1, src2, dst);
}

void myscaledivide(const cv::Mat& src1, int scale, cv::Mat& dst) {
  const auto kernel =
      of_depth<ScaleKernel>({{CV_16S, myscaledivide_16S}, {CV_32S, myscaledivide_32S}}, src1);
  // The depth is checked first, so an unsupported one is refused even when the scale is 1 and no
  // kernel would run.
  scale_with(kernel, src1, scale, dst);
}

void myscalemul(const cv::Mat& src1, int scale, cv::Mat& dst) {
  const auto kernel =
      of_depth<ScaleKernel>({{CV_16S, myscalemul_16S}, {CV_32S, myscalemul_32S}}, src1);
  scale_with(kernel, src1, scale, dst);
}

void myconvert_to_32F(const cv::Mat& src, cv::Mat& dst, float alpha, float beta) {
  convert_into_buffer(src, dst, CV_32F, alpha, beta);
}

void myconvert_to_8U(const cv::Mat& src, cv::Mat& dst, float alpha, float beta) {
  // Rounds and saturates, so a scaled value of 300 is stored as 255 and one of -3 as 0.
  convert_into_buffer(src, dst, CV_8U, alpha, beta);
}

void myconvert_32F_to_16S(const cv::Mat& src, cv::Mat& dst, float alpha, float beta) {
  // Calls its kernel directly, as do the fixed-depth conversions below, so convert_into_buffer's
  // size check and its copy of a shared buffer don't apply.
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
  // OpenCV allocates dst here when its size or type doesn't fit, so a caller's buffer may be
  // replaced, unlike in convert_into_buffer.
  src.convertTo(dst, rtype, alpha, beta);
}

// cv::max yields an expression that is evaluated on assignment, straight into dst, which is
// reallocated if it doesn't fit.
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

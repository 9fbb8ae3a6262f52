/*
 * Converts images between depths, with all routes ending in ocl_convert() and its one kernel. The
 * named conversions pass through convert(), which pins both depths, or through ocl_converted(),
 * which makes the destination itself. Those that take a matrix upload it to a temporary image
 * first, or download from one at the end.
 */
#include "gpu/ops/convert.h"

#include "gpu/launch.h"

namespace qohdr {
namespace {

bool is_convertible(int depth) {
  return depth == CV_8U || depth == CV_16S || depth == CV_32F || depth == kHalf;
}

// ocl_convert() accepts any pair of its depths, so an image of the wrong depth would be converted
// without complaint; the two checks here stop that.
template <int kFrom, int kTo>
void convert(const ClImage& cli_src, ClImage& cli_dst, float scale = 1, float shift = 0) {
  QO_ASSERT(cli_src.depth() == kFrom);
  QO_ASSERT(cli_dst.depth() == kTo);
  ocl_convert(cli_src, cli_dst, scale, shift);
}

}  // namespace

void ocl_convert(const ClImage& cli_src, ClImage& cli_dst, float scale, float shift) {
  QO_ASSERT(is_convertible(cli_src.depth()) && is_convertible(cli_dst.depth()));
  QO_ASSERT(cli_dst.channels() == cli_src.channels());
  QO_ASSERT(cli_src.width == cli_dst.width);
  QO_ASSERT(cli_src.height == cli_dst.height);
  // The range comes from the source alone. The checks on size and channels make it hold for the
  // destination too.
  launch("kernel_convert", spans(elements(cli_src)), with_depth(cli_src), with_depth(cli_dst),
         scale, shift, elements(cli_src));
}

ClImage ocl_converted(const ClImage& src, int depth, float scale, float shift) {
  // The size and channel count are taken from the source, so the checks of ocl_convert() on them
  // hold by construction.
  ClImage dst(src.dims(), CV_MAKETYPE(depth, src.channels()));
  ocl_convert(src, dst, scale, shift);
  return dst;
}

// ocl_convert() between two fixed depths.
#define CONVERSION(name, from, to) \
  void name(const ClImage& cli_src, ClImage& cli_dst) { convert<from, to>(cli_src, cli_dst); }

CONVERSION(ocl_convert_32f_to_16f, CV_32F, kHalf)
CONVERSION(ocl_convert_16f_to_32f, kHalf, CV_32F)
CONVERSION(ocl_convert_16f_to_8u, kHalf, CV_8U)
CONVERSION(ocl_convert_8u_to_16f, CV_8U, kHalf)
CONVERSION(ocl_convert_8u_to_32f, CV_8U, CV_32F)
CONVERSION(ocl_convert_32f_to_8u, CV_32F, CV_8U)
CONVERSION(ocl_convert_16f_to_16s, kHalf, CV_16S)
CONVERSION(ocl_convert_16s_to_16f, CV_16S, kHalf)

void ocl_convert_8uMat_to_16fCli(const cv::Mat& m_src, ClImage& cli_dst) {
  QO_ASSERT(m_src.type() == CV_8UC1);
  convert<CV_8U, kHalf>(ClImage(m_src), cli_dst);
}

void ocl_convert_16fCli_to_8uMat(const ClImage& cli_src, cv::Mat& m_dst) {
  QO_ASSERT(m_dst.type() == CV_8UC1);
  // The type, unlike the depth, includes the channel count, so this also refuses half-float images
  // of several channels.
  QO_ASSERT(cli_src.type == kHalf);
  ocl_converted(cli_src, CV_8U).download(m_dst);
}

void ocl_convert_16fCli_to_16sMat(const ClImage& cli_src, cv::Mat& m_dst, float alpha, float beta) {
  QO_ASSERT(m_dst.type() == CV_16SC1);
  QO_ASSERT(cli_src.type == kHalf);
  ocl_converted(cli_src, CV_16S, alpha, beta).download(m_dst);
}

// The factors apply to the 16-bit value, so undoing ocl_convert_16fCli_to_16sMat() takes 1 / alpha
// and -beta / alpha. With 16 and 8, a 10 is stored as 168; 1 / 16 and -0.5 bring back 10.
void ocl_convert_16sMat_to_16fCli(const cv::Mat& m_src, ClImage& cli_dst, float alpha, float beta) {
  QO_ASSERT(m_src.type() == CV_16SC1);
  convert<CV_16S, kHalf>(ClImage(m_src), cli_dst, alpha, beta);
}

}  // namespace qohdr

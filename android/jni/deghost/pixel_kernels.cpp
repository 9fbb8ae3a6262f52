/*
 * Works pixel by pixel on images whose types and sizes are asserted first. The byte difference
 * uses NEON directly, the float products go through OpenCV, and the NV12 blend enlarges its weight
 * in two steps.
 */
#include "deghost/pixel_kernels.h"

#include <cstdint>
#include <cstdlib>

#include "image/pyramids.h"
#include "neon/mix.h"
#include "neon/nv12.h"
#include "platform/neon.h"
#include "support/check.h"

namespace qohdr {
namespace {

void absdiff_bytes(const uint8_t* a, const uint8_t* b, uint8_t* dst, size_t count) {
  size_t i = 0;
  // Takes 16 bytes at a time and leaves the rest to the scalar loop: of 35 bytes, two rounds
  // handle 32 and the loop 3.
  for (; i + 16 <= count; i += 16) vst1q_u8(dst + i, vabdq_u8(vld1q_u8(a + i), vld1q_u8(b + i)));
  for (; i < count; ++i) dst[i] = static_cast<uint8_t>(std::abs(a[i] - b[i]));
}

}  // namespace

void absdiff_8UC3_neon(const cv::Mat& src1, const cv::Mat& src2, cv::Mat& dst) {
  QO_ASSERT(src1.type() == CV_8UC3 && src2.type() == CV_8UC3 && dst.type() == CV_8UC3);
  QO_ASSERT(src1.size() == src2.size() && src1.size() == dst.size());
  // Without padding between rows the image is one run of bytes, so at most one scalar tail is
  // needed.
  if (src1.isContinuous() && src2.isContinuous() && dst.isContinuous()) {
    absdiff_bytes(src1.data, src2.data, dst.data, 3 * src1.total());
    return;
  }
  for (int y = 0; y < src1.rows; ++y) {
    absdiff_bytes(src1.ptr(y), src2.ptr(y), dst.ptr(y), 3 * static_cast<size_t>(src1.cols));
  }
}

void mat_mul_32FC1(const cv::Mat& src1, const cv::Mat& src2, cv::Mat& dst) {
  QO_ASSERT(src1.size() == dst.size() && src2.size() == dst.size());
  QO_ASSERT(src1.type() == CV_32FC1 && dst.type() == CV_32FC1 && src2.type() == CV_32FC1);
  cv::multiply(src1, src2, dst);
}

void mat_mul_32FC1(const cv::Mat& src, cv::Mat& dst, float k) {
  QO_ASSERT(src.size() == dst.size());
  QO_ASSERT(src.type() == CV_32FC1 && dst.type() == CV_32FC1);
  // `dst` already has this size and type, so the result lands in the caller's buffer.
  src.convertTo(dst, CV_32F, k);
}

void mix_nv12_quarter_weight(const cv::Mat& src1, const cv::Mat& src2, const cv::Mat& weight,
                             cv::Mat& dst) {
  QO_ASSERT(src1.size() == src2.size());
  QO_ASSERT(weight.size() * 4 == nv12_luma(src1).size());
  const cv::Mat mixed(src1.size(), src1.type());
  cv::Mat mixed_y = nv12_luma(mixed);
  cv::Mat mixed_uv = nv12_chroma(mixed);

  // The first enlargement fits the chroma, the second the luma: for 4000 by 3000 luma, 1000 by 750
  // becomes 2000 by 1500, then full size.
  cv::Mat uv_weight;
  mytestpyrUp(weight, uv_weight, {}, cv::BORDER_DEFAULT);
  mix_8UC2(nv12_chroma(src1), nv12_chroma(src2), uv_weight, mixed_uv);

  cv::Mat y_weight;
  mytestpyrUp(uv_weight, y_weight, {}, cv::BORDER_DEFAULT);
  mix_8UC1(nv12_luma(src1), nv12_luma(src2), y_weight, mixed_y);
  dst = mixed;
}

}  // namespace qohdr

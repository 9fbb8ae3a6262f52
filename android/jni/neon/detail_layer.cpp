/*
 * Takes the difference of two 8-bit images as a layer centred on 128, and adds such a layer back
 * to a base. Both directions apply one clamped rule per element, so a layer restores its source
 * exactly only where the difference lies in -128..127.
 */
#include "neon/detail_layer.h"

#include "neon/checks.h"
#include "neon/rows.h"

namespace qohdr {
namespace {

constexpr int kBias = 128;

constexpr auto take_detail = [](uint8_t a, uint8_t b) {
  // The sum lies in -127..383, so int16_t holds it before the clamp. 200 - 20 gives 308, stored as
  // 255.
  return neon::saturate<uint8_t, int16_t>(a - b + kBias);
};

constexpr auto add_detail = [](uint8_t base, uint8_t detail) {
  return neon::saturate<uint8_t, int16_t>(base + detail - kBias);
};

}  // namespace

cv::Mat diff_8U_plus128_neon(const cv::Mat& src1, const cv::Mat& src2) {
  QO_ASSERT_SAME_SHAPE(src1, src2);
  QO_ASSERT(src1.depth() == CV_8U && src2.depth() == CV_8U);
  cv::Mat dst(src1.size(), src1.type());
  neon::map_elements<uint8_t, uint8_t, uint8_t>(dst, take_detail, src1, src2);
  return dst;
}

void add_8U_minus128_neon(const cv::Mat& src1, const cv::Mat& src2, cv::Mat& dst) {
  QO_ASSERT_SAME_SHAPE(src1, src2);
  QO_ASSERT(src1.depth() == CV_8U && src2.depth() == CV_8U);
  QO_ASSERT(dst.size() == src1.size() && dst.type() == src1.type());
  neon::map_elements<uint8_t, uint8_t, uint8_t>(dst, add_detail, src1, src2);
}

void add_bised_detail_neon(cv::Mat& img, const cv::Mat& detail) {
  QO_ASSERT_SAME_SHAPE(img, detail);
  QO_ASSERT(img.depth() == CV_8U && detail.depth() == CV_8U);
  // An output element depends on no other position, so img can be both source and destination.
  neon::map_elements<uint8_t, uint8_t, uint8_t>(img, add_detail, img, detail);
}

}  // namespace qohdr

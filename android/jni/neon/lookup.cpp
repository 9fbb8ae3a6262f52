/*
 * Maps bytes through a 256-entry table. LUT_8U_8U_neon checks its images, look_up_bytes walks the
 * rows, and look_up_row does the bytes, sixteen at a time on 64-bit ARM before a scalar loop for
 * the rest.
 */
#include "neon/lookup.h"

#include "neon/checks.h"
#include "neon/rows.h"
#include "platform/neon.h"

namespace qohdr {

void neon::look_up_row(const uint8_t* in, const uint8_t* table, uint8_t* out, int count) {
  int i = 0;
#if defined(__aarch64__)
  // The table stays in sixteen registers. An index beyond a quarter leaves its lane unchanged.
  const uint8x16x4_t quarters[] = {vld1q_u8_x4(table), vld1q_u8_x4(table + 64),
                                   vld1q_u8_x4(table + 128), vld1q_u8_x4(table + 192)};
  for (; i + 16 <= count; i += 16) {
    const uint8x16_t index = vld1q_u8(in + i);
    uint8x16_t value = vqtbl4q_u8(quarters[0], index);
    // The subtraction wraps, so an index below 64 lands at 192 or more, out of range as well.
    // Index 130 gets 0 from the first lookup, misses here as 66, takes table[130] as entry 2 of
    // the third quarter, and misses the last as 194.
    value = vqtbx4q_u8(value, quarters[1], vsubq_u8(index, vdupq_n_u8(64)));
    value = vqtbx4q_u8(value, quarters[2], vsubq_u8(index, vdupq_n_u8(128)));
    value = vqtbx4q_u8(value, quarters[3], vsubq_u8(index, vdupq_n_u8(192)));
    vst1q_u8(out + i, value);
  }
#endif
#pragma GCC unroll 8
  for (; i < count; ++i) out[i] = table[in[i]];
}

void neon::look_up_bytes(const cv::Mat& src, const uint8_t* table, cv::Mat& dst) {
  const int count = src.cols * src.channels();
  // Going by rows skips the gaps between the rows of a view; dst must already have src's shape.
  for_each_row(src, [&](int y) { look_up_row(src.ptr(y), table, dst.ptr(y), count); });
}

void LUT_8U_8U_neon(const cv::Mat& src, const cv::Mat& table, cv::Mat& dst) {
  QO_ASSERT_CONTINUOUS(src, table);
  QO_ASSERT(dst.isContinuous());
  QO_ASSERT(table.cols * table.rows == 256);
  QO_ASSERT(table.channels() == 1);
  QO_ASSERT_DEPTHS(src, CV_8U, table, CV_8U);
  QO_ASSERT(dst.depth() == CV_8U);
  QO_ASSERT_SAME_SHAPE(src, dst);
  neon::look_up_bytes(src, table.ptr(), dst);
}

}  // namespace qohdr

/*
 * Blends two 8-bit planes row by row, with weights in 256ths. Three of the entry points bring
 * their weights into one form, a start and a stride, and leave the arithmetic to blend;
 * darken_merge chooses pixel by pixel instead and needs no weight planes.
 */
#include "depurple/utils/weighted_add.h"

#include <cstdio>
#include <vector>

#include "depurple/log.h"
#include "neon/rows.h"
#include "support/log.h"

namespace QoDeBlur {
namespace {

using qoa_deblur::kDebug;
using qoa_deblur::log_line;
using qohdr::neon::map_row;

void blend(Bytes dst, ConstBytes src0, ConstBytes src1, ConstBytes w0, ConstBytes w1,
           cv::Size size) {
  if (size.empty()) return;
  // The cast drops everything above 16 bits before the shift: 255 * 200 + 255 * 100 = 76500
  // becomes 10964 and then 42, where the rule below gives 255.
  const auto in_16_bits = [](int a, int b, int of_a, int of_b) {
    return static_cast<uint16_t>(a * of_a + b * of_b) >> 8;
  };
  const auto exactly = [](int a, int b, int of_a, int of_b) {
    return std::min((a * of_a + b * of_b) >> 8, 255);
  };
  // A width of 21 leaves 16 columns to the first rule and 5 to the second.
  const int blocks = size.width / 8 * 8;
  for (int y = 0; y < size.height; ++y) {
    const auto blend_columns = [&](int x, int end, auto rule) {
      map_row(dst.row(y) + x, end - x, rule, src0.row(y) + x, src1.row(y) + x, w0.row(y) + x,
              w1.row(y) + x);
    };
    blend_columns(0, blocks, in_16_bits);
    blend_columns(blocks, size.width, exactly);
  }
}

}  // namespace

void weighted_add_neon(Bytes dst, ConstBytes src0, ConstBytes src1, ConstBytes w0, ConstBytes w1,
                       cv::Size size) {
  log_line(kDebug, "call weighted_add_neon.....");
  blend(dst, src0, src1, w0, w1, size);
}

void weighted_add_strided_neon(Bytes dst, ConstBytes src0, ConstBytes src1, ConstBytes w0,
                               ConstBytes w1, cv::Size size, int height_w) {
  if (size.height != height_w) HDR_PRINT("height_y and height_w should be equal.\n");
  blend(dst, src0, src1, w0, w1, {size.width, std::min(size.height, height_w)});
}

void chess_weighted_add_neon(Bytes dst, ConstBytes src0, ConstBytes src1, uint8_t w0, uint8_t w1,
                             cv::Size size) {
  log_line(kDebug, "call chess weighted_add_neon:  w0: %d,  w1: %d", w0, w1);
  // This has to precede the vectors, since a negative width would turn into a huge length.
  if (size.empty()) return;
  // With a stride of 0, one row of weights serves all.
  const std::vector<uint8_t> row0(size.width, w0), row1(size.width, w1);
  blend(dst, src0, src1, {row0.data(), 0}, {row1.data(), 0}, size);
}

void darken_merge(Bytes dst, ConstBytes src0, ConstBytes src1, uint8_t weight, cv::Size size) {
  // The weights sum to 255 but the shift divides by 256, so where a is darker, a weight of 0 turns
  // b = 200 into 199.
  const auto darken = [weight](int a, int b) {
    return a < b ? (weight * a + (255 - weight) * b) >> 8 : b;
  };
  for (int y = 0; y < size.height; ++y) {
    map_row(dst.row(y), size.width, darken, src0.row(y), src1.row(y));
  }
}

}  // namespace QoDeBlur

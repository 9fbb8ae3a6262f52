/*
 * Checks the types and sizes of images and launches the kernels that combine them pixel by pixel.
 * Most of the plain sums, products and blends are thin wrappers that choose weights for a few
 * shared helpers, so a change to a helper reaches float and 8-bit callers alike. The tone curve
 * with toe and shoulder exists twice, as a kernel launch and as a host function for a single
 * value, and both take their constants from shoulder_bend() and Toe.
 */
#include "gpu/ops/arithmetic.h"

#include <algorithm>
#include <limits>

#include "gpu/launch.h"
#include "gpu/ops/convert.h"

namespace qohdr {
namespace {

bool is_float_plane(const ClImage& image) { return image.type == CV_32FC1 || image.type == kHalf; }

// Float and half images both pass, but not mixed: the three must share one type as well as one
// size.
void check_floats(const ClImage& cli_src1, const ClImage& cli_src2, const ClImage& cli_dst) {
  QO_ASSERT(is_float_plane(cli_src1) && have_type(cli_src1.type, cli_src2, cli_dst));
  QO_ASSERT(same_size(cli_src1, cli_src2, cli_dst));
}

void weighted_sum(const ClImage& a, float a_weight, const ClImage& b, float b_weight, float plus,
                  ClImage& dst) {
  QO_ASSERT(same_size(a, b, dst));
  // Strips of 32 pixels are used only when all three images are 8-bit; any other mix goes by spans
  // of 8. The kernel is told the depths of b and dst but not that of a, and every caller here
  // passes an a of the same depth as dst.
  const bool bytes = a.depth() == CV_8U && b.depth() == CV_8U && dst.depth() == CV_8U;
  launch("kernel_weighted_sum", bytes ? strips(dst) : spans(dst), a, a_weight, with_depth(b),
         b_weight, plus, with_depth(dst), dst.dims());
}

// The kernel's `bend`: the shoulder takes what the line lifts from the knee to `top` into the room
// below white.
float shoulder_bend(float gain, float minus, float knee, float top) {
  constexpr float kWhite = 255;
  QO_ASSERT(knee < kWhite);
  // With gain 2, minus 0, knee 200 and top 150 the line reaches 300, so lifted is 100 and room is
  // 55. The bend is 45 / 5500, about 0.0082, and 100 / (1 + 0.0082 * 100) is 55 again, which puts
  // `top` exactly at white.
  const float lifted = top * gain - minus - knee;
  const float room = kWhite - knee;
  // If the line stays within the room, a bend of 0 leaves it straight. This also keeps zero and
  // negative values of lifted out of the division.
  return lifted > room ? (lifted - room) / (lifted * room) : 0;
}

// Bound as an int, so the kernel sees 0 or 1, and the order of the two names matters.
enum Product { kReplaces, kAccumulates };

void multiply(const ClImage& a, const ClImage& b, float scale, Product product, ClImage& dst) {
  QO_ASSERT(same_size(a, b, dst));
  launch("kernel_mul", spans(dst), a, b, scale, product, with_depth(dst), dst.dims());
}

void blend(const ClImage& a, const ClImage& b, const ClImage& alpha, float opaque, ClImage& dst) {
  check_floats(a, b, dst);
  QO_ASSERT(same_size(alpha, dst));
  // `opaque` is the alpha value that stands for full weight. Its reciprocal is passed as a factor:
  // with 255, an alpha of 51 stands for 0.2.
  launch("kernel_alpha_blending", spans(dst), a, b, with_depth(alpha), 1 / opaque, with_depth(dst),
         dst.dims());
}

void shift_8u(ClImage& cli_dst, const ClImage& cli_src, int shift) {
  QO_ASSERT(have_type(CV_8UC1, cli_dst, cli_src));
  ocl_convert(cli_src, cli_dst, 1, static_cast<float>(shift));
}

}  // namespace

void ocl_add(const ClImage& cli_src1, const ClImage& cli_src2, ClImage& cli_dst, float scale,
             float plus) {
  check_floats(cli_src1, cli_src2, cli_dst);
  const bool plain = cli_dst.type == CV_32FC1;
  // For CV_32FC1 images `scale` and `plus` have no effect and the result is the plain sum; they
  // count only for half images.
  weighted_sum(cli_src1, 1, cli_src2, plain ? 1 : scale, plain ? 0 : plus, cli_dst);
}

// The kernel's `toe` and `toe_gain`: below the toe the source is scaled by the gain that takes it
// where the line takes the toe itself, never below black. Without a toe no source lies below it.
struct Toe {
  // With gain 2, minus 20 and toe 40 the line takes the toe to 60, so the gain below it is 1.5,
  // and a source of 20 gives 30 where the line would give 20. With toe 5 the line is at -10, which
  // is raised to 0, so everything below that toe turns black. The test of toe > 0 also avoids a
  // division by zero.
  Toe(float gain, float minus, float toe)
      : below(toe > 0 ? toe : -std::numeric_limits<float>::infinity()),
        gain(toe > 0 ? std::max(toe * gain - minus, 0.0f) / toe : 0) {}
  float below;
  float gain;
};

void ocl_gain_with_shoulder(const ClImage& cli_src, ClImage& cli_dst, float gain, float minus,
                            float knee, float top, float toe) {
  QO_ASSERT(have_type(kHalf, cli_src, cli_dst) && same_size(cli_src, cli_dst));
  const float bend = shoulder_bend(gain, minus, knee, top);
  const Toe low(gain, minus, toe);
  launch("kernel_gain_with_shoulder", spans(cli_dst), cli_src, gain, minus, knee, bend, low.below,
         low.gain, cli_dst, cli_dst.dims());
}

// Follows one value through the curve on the host. With gain 2, minus 0, knee 200, top 150 and no
// toe, 120 goes to 240 on the line, which is 40 above the knee; the shoulder makes that 40 /
// 1.327, about 30.1, so the result is about 230.1. Just above the knee the shoulder rises as
// steeply as the line, so the two join without a kink.
float gain_with_shoulder(float value, float gain, float minus, float knee, float top, float toe) {
  const Toe low(gain, minus, toe);
  if (value < low.below) return value * low.gain;
  const float line = value * gain - minus;
  // Zero up to the knee, where the return below then yields the line unchanged.
  const float above = std::max(line - knee, 0.0f);
  return line - above + above / (1 + shoulder_bend(gain, minus, knee, top) * above);
}

void ocl_shoulder_to_map(ClImage& level, const ClImage& top, float knee) {
  // `top` may have a size of its own, which is why its dims are passed too. The knee must leave
  // room below white, as in shoulder_bend().
  QO_ASSERT(have_type(kHalf, level, top) && knee < 255);
  launch("kernel_shoulder_to_map", spans(level), level, top, top.dims(), knee, level.dims());
}

void ocl_diff(const ClImage& cli_src1, const ClImage& cli_src2, ClImage& cli_dst) {
  check_floats(cli_src1, cli_src2, cli_dst);
  weighted_sum(cli_src1, 1, cli_src2, -1, 0, cli_dst);
}

void ocl_mul(const ClImage& cli_src1, const ClImage& cli_src2, ClImage& cli_dst) {
  check_floats(cli_src1, cli_src2, cli_dst);
  multiply(cli_src1, cli_src2, 1, kReplaces, cli_dst);
}

void ocl_divide(const ClImage& cli_src1, const ClImage& cli_src2, ClImage& cli_dst) {
  check_floats(cli_src1, cli_src2, cli_dst);
  launch("kernel_divide", spans(cli_dst), cli_src1, cli_src2, with_depth(cli_dst), cli_dst.dims());
}

void ocl_mad(const ClImage& cli_src1, const ClImage& cli_src2, ClImage& cli_dst, float scale) {
  check_floats(cli_src1, cli_src2, cli_dst);
  multiply(cli_src1, cli_src2, scale, kAccumulates, cli_dst);
}

void ocl_mix(const ClImage& cli_src1, const ClImage& cli_src2, ClImage& cli_dst,
             float src1_weight) {
  check_floats(cli_src1, cli_src2, cli_dst);
  // The weights add up to 1: a src1_weight of 0.25 gives the second image 0.75.
  weighted_sum(cli_src1, src1_weight, cli_src2, 1 - src1_weight, 0, cli_dst);
}

void ocl_alpha_blending(const ClImage& cli_src1, const ClImage& cli_src2, const ClImage& cli_alpha,
                        ClImage& cli_dst) {
  QO_ASSERT(cli_alpha.type == cli_src1.type);
  blend(cli_src1, cli_src2, cli_alpha, 1, cli_dst);
}

void ocl_stretch_shift(const ClImage& cli_src, ClImage& cli_dst, float alpha, float beta) {
  QO_ASSERT(is_float_plane(cli_src) && cli_dst.type == cli_src.type);
  ocl_convert(cli_src, cli_dst, alpha, beta);
}

void ocl_add1(const ClImage& cli_src1, const ClImage& cli_src2, ClImage& cli_dst, float scale) {
  QO_ASSERT(cli_src1.type == kHalf);
  // Only half images are let through, the type for which ocl_add() heeds the scale.
  ocl_add(cli_src1, cli_src2, cli_dst, scale);
}

void ocl_add_new(const ClImage& cli_src1, const ClImage& cli_src2, ClImage& cli_dst,
                 const ClImage& lut, float scale, float plus) {
  check_floats(cli_src1, cli_src2, cli_dst);
  QO_ASSERT(cli_src1.type == kHalf && are_tables(kHalf, lut));
  launch("kernel_add_new_16f", spans(cli_dst), cli_src1, cli_src2, cli_dst, lut, scale, plus,
         cli_dst.dims());
}

void ocl_lift_by_map_within_tables(ClImage& level, const ClImage& map, const ClImage& least,
                                   const ClImage& most) {
  // The sizes of level and map are not compared; the map's own width and height go to the kernel.
  QO_ASSERT(level.type == kHalf && map.type == kHalf && are_tables(kHalf, least, most));
  launch("kernel_lift_by_map_within_tables", spans(level), level, map, map.width, map.height, least,
         most, level.dims());
}

void ocl_alpha8u_blending(const ClImage& cli_src1, const ClImage& cli_src2,
                          const ClImage& cli_alpha_8u, ClImage& cli_dst) {
  QO_ASSERT(cli_src1.type == kHalf && cli_alpha_8u.type == CV_8UC1);
  blend(cli_src1, cli_src2, cli_alpha_8u, 255, cli_dst);
}

void ocl_minus(ClImage& cli_src, const ClImage& cli_minus) {
  QO_ASSERT(cli_src.type == kHalf && cli_minus.type == CV_8UC1);
  // Works in place, with cli_src as both first operand and destination. The 8-bit operand can be
  // mixed with halves because weighted_sum() passes its depth separately.
  weighted_sum(cli_src, 1, cli_minus, -1, 0, cli_src);
}

void ocl_minimum(ClImage& cli_left, const ClImage& cli_right) {
  QO_ASSERT(cli_left.type == kHalf && cli_right.type == CV_8UC1);
  QO_ASSERT(same_size(cli_left, cli_right));
  launch("kernel_min_16f_8u", spans(cli_left), cli_left, cli_right, cli_left.dims());
}

void ocl_hold_above_darker(ClImage& level, const ClImage& first, const ClImage& second,
                           const ClImage& floor) {
  QO_ASSERT(level.type == kHalf && have_type(CV_8UC1, first, second));
  QO_ASSERT(same_size(level, first, second) && are_tables(kHalf, floor));
  launch("kernel_hold_above_darker", spans(level), level, first, second, floor, level.dims());
}

void ocl_bend_rise_under(ClImage& level, const ClImage& around, const ClImage& darkest,
                         const RiseBend& bend) {
  QO_ASSERT(level.type == kHalf && around.type == CV_32FC1 && darkest.type == CV_8UC1);
  // The range from held_from to held_to must not be empty or reversed, and `darkest` must match
  // `level` pixel for pixel. `around` may have another size, as its dims are passed along.
  QO_ASSERT(same_size(level, darkest) && bend.held_from < bend.held_to);
  QO_ASSERT(bend.unbent >= 0 && bend.unbent < 1);
  launch("kernel_bend_rise_under", spans(level), level, around, around.dims(), darkest, bend.knee,
         bend.ceiling, bend.unbent, bend.held_from, bend.held_to, level.dims());
}

void ocl_calc_neg_and_pos(const ClImage& src, ClImage& neg_site, ClImage& pos_site) {
  QO_ASSERT(have_type(kHalf, src, neg_site, pos_site) && same_size(src, neg_site, pos_site));
  launch("kernel_calc_neg_pos", spans(src), src, neg_site, pos_site, src.dims());
}

void ocl_8U_add(ClImage& cli_dst, const ClImage& cli_src, uchar plus) {
  shift_8u(cli_dst, cli_src, plus);
}

void ocl_8U_minus(ClImage& cli_dst, const ClImage& cli_src, uchar minus) {
  // The uchar is promoted to int before it is negated, so 5 becomes -5 and does not wrap to 251.
  shift_8u(cli_dst, cli_src, -minus);
}

void ocl_diff_8u_plus128(const ClImage& cli_src1, const ClImage& cli_src2, ClImage& cli_dst) {
  QO_ASSERT(have_type(CV_8UC1, cli_src1, cli_src2, cli_dst));
  // The offset makes room for negative differences: 100 and 130 give 98, and equal pixels give
  // 128. Differences from -128 to 127 land within a byte.
  weighted_sum(cli_src1, 1, cli_src2, -1, 128, cli_dst);
}

void ocl_add_8u_minus128(const ClImage& cli_src1, const ClImage& cli_src2, ClImage& cli_dst) {
  QO_ASSERT(have_type(CV_8UC1, cli_src1, cli_src2, cli_dst));
  // Undoes ocl_diff_8u_plus128() when given its result and the same second image: 98 + 130 - 128
  // is 100 again. This holds where the difference fitted into a byte.
  weighted_sum(cli_src1, 1, cli_src2, 1, -128, cli_dst);
}

void ocl_mul_8u_divide255(const ClImage& cli_src1, const ClImage& cli_src2, ClImage& cli_dst) {
  QO_ASSERT(have_type(CV_8UC1, cli_src1, cli_src2, cli_dst));
  // Treats 255 as one, so a factor of 255 leaves the other image as it was, and 128 times 128
  // comes to about 64.
  multiply(cli_src1, cli_src2, 1.0f / 255, kReplaces, cli_dst);
}

}  // namespace qohdr

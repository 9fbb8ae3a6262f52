/*
 * Checks the per-pixel GPU operations against formulas written in plain double arithmetic. A table
 * of cases pairs each call with its formula; one test uploads four noise images for a case, runs
 * the call and compares the fourth image pixel by pixel with the formula applied to the original
 * values. The other tests cover what such a table can't: the shape of the highlight shoulder,
 * refused arguments, images of several channels, fixed-point matrices and views that write back to
 * an image.
 */
#include <cmath>

#include "gpu/cl_image_mat.h"
#include "gpu/ops/alignment_masks.h"
#include "gpu/ops/arithmetic.h"
#include "gpu/ops/convert.h"
#include "gpu/ops/detail_boost.h"
#include "gpu/ops/equalize.h"
#include "gpu/ops/frame_average.h"
#include "gpu/ops/levels.h"
#include "gpu/ops/sharpen.h"
#include "image/smooth_ramp.h"
#include "tests/support/gpu_fixture.h"

namespace qohdr::test {
namespace {

using Pointwise = GpuTest;

const cv::Size kSize(43, 19);

// An operation on images that hold a, b and c. It leaves its result in a fourth that starts as d.
struct Images {
  // Calls may use a, b and c as scratch space, since the formulas take the values from before the
  // upload, not what the images hold afterwards.
  ClImage a, b, c, d;
  ClImage lut_8u, lut_half;
};
struct Case {
  const char* name;
  std::array<int, 4> types;
  void (*run)(Images&);
  double (*expected)(double a, double b, double c, double d);
};

// The floor keeps the entries whole, so a byte table holds them exactly: 16 gives 255 - 1 = 254.
double curve(double v) { return 255 - std::floor(v * v / 255); }
// Being linear, it also checks lookups between entries: an input of 2.5 must give 2.5 / 512,
// halfway between entries 2 and 3.
double gain(double v) { return v / 512; }
// A gain of 1.5 less 20 lifts white by 107.5 past it: from 192 the line bends to meet it at 255.
double shouldered(double line) {
  const double lifted = 255 * 1.5 - 20 - 192, room = 255 - 192;
  // This bend makes the top land on white: 170.5 past the knee is divided by 1 + 107.5 / 63, about
  // 2.71, which leaves the 63 of room. The slope at the knee is 1, so the curve joins the line
  // smoothly.
  const double bend = (lifted - room) / (lifted * room);
  return line <= 192 ? line : 192 + (line - 192) / (1 + bend * (line - 192));
}

// Above a knee of 100 and its surroundings, a level's rise is bent under 200, as far as the darkest
// frame holds the light: wholly up to 60, not at all from 180. The rise passes unbent through the
// share `unbent` of the room.
double bent_rise(double level, double around, double darkest, double unbent = 0) {
  const double from = std::max(around, 100.0), room = std::max(200 - from, 0.0);
  const double left = (1 - unbent) * room;
  const double past = std::max(level - from - unbent * room, 0.0);
  // Level 240 over surroundings of 50 has 140 past the knee and 100 of room, so it ends at 100 +
  // 100 * tanh(1.4), about 188.5, when wholly bent. Surroundings of 200 or more leave no room; the
  // check then avoids a division by zero, and the level falls back to its surroundings.
  const double bend = past - (left > 0 ? left * std::tanh(past / left) : 0);
  return level - (1 - smooth_ramp(60, 180, static_cast<float>(darkest))) * bend;
}

constexpr int B = CV_8U, H = kHalf, F = CV_32F, S = CV_16S;

// Builds a Case from the text of the call, its types, the call and the formula. In the call, a to
// d are images; in the formula, the same names are the original pixel values. Neither lambda
// captures anything, which lets them convert to the function pointers in Case. Several calls can
// be joined by commas inside parentheses and run from left to right.
#define CASE(types, call, formula)                                                    \
  {                                                                                   \
#call, std::array types, [](Images& images) {                                       \
      [[maybe_unused]] auto& [a, b, c, d, lut_8u, lut_half] = images;                   \
      call;                                                                             \
    }, []([[maybe_unused]] double a, [[maybe_unused]] double b, [[maybe_unused]] double c, \
          [[maybe_unused]] double d) -> double { return formula; } \
  }
// The preprocessor would split a bare brace list at its commas; the parentheses of this macro keep
// the four types together as one argument.
#define OF(...) \
  { __VA_ARGS__ }

// The types are those of a, b, c and d in turn. Some cases pin down behavior at the edges:
// dividing by 0 gives 1, ocl_add on full floats gives a + b although -2 and 1 are passed, and a
// lower bound of 12.5 acts as 12 on bytes. In the weighted averages the two lists multiply, so {1,
// 1, 1} and {1, 2, 5} weigh the images 1, 2 and 5 out of 8.
const Case kCases[] = {
    CASE(OF(H, H, H, H), ocl_add(a, b, d, -2, 1), a - 2 * b + 1),
    CASE(OF(F, F, F, F), ocl_add(a, b, d, -2, 1), a + b),
    CASE(OF(H, H, H, H), ocl_add1(d, b, d, 0.5f), d + b / 2),
    CASE(OF(H, H, H, H), ocl_add_new(a, b, d, lut_half, 2, 3), a + gain(a) * (2 * b + 3)),
    CASE(OF(F, F, F, F), ocl_diff(a, b, d), a - b),
    CASE(OF(H, H, H, H), ocl_mul(a, b, d), a* b),
    CASE(OF(H, H, H, H), ocl_divide(a, b, d), b == 0 ? 1 : a / b),
    CASE(OF(H, H, H, H), ocl_mad(a, b, d, 0.25f), d + a * b / 4),
    CASE(OF(F, F, F, F), ocl_mix(a, b, d, 0.2f), 0.2 * a + 0.8 * b),
    CASE(OF(F, F, F, F), ocl_alpha_blending(a, b, c, d), a* c + b * (1 - c)),
    CASE(OF(H, H, B, H), ocl_alpha8u_blending(a, b, c, d), b + (a - b) * c / 255),
    CASE(OF(F, F, F, F), ocl_stretch_shift(a, d, 3, -7), 3 * a - 7),
    CASE(OF(H, H, H, H), ocl_gain_with_shoulder(a, d, 1.5f, 20, 192), shouldered(1.5 * a - 20)),
    CASE(OF(H, H, H, H), ocl_gain_with_shoulder(a, d, 0.9f, 5, 192), 0.9 * a - 5),
    CASE(OF(H, H, H, H), ocl_gain_with_shoulder(a, d, 1.5f, 20, 192, 255, 50),
         a < 50 ? 1.1 * a : shouldered(1.5 * a - 20)),
    CASE(OF(B, B, B, H), ocl_minus(d, a), d - a),
    CASE(OF(B, B, B, H), ocl_minimum(d, a), std::min(d, a)),
    CASE(OF(B, B, B, H),
         (ocl_stretch_shift(d, d, 1 / 512.f, 0), ocl_hold_above_darker(d, a, b, lut_half)),
         std::max(d / 512, gain(std::min(a, b)))),
    CASE(OF(B, F, B, H), ocl_bend_rise_under(d, b, c, {100, 200, 60, 180}), bent_rise(d, b, c)),
    CASE(OF(B, F, B, H), ocl_bend_rise_under(d, b, c, {100, 200, 60, 180, 0.4f}),
         bent_rise(d, b, c, 0.4)),
    CASE(OF(H, H, H, H), (ocl_diff(a, b, a), ocl_calc_neg_and_pos(a, d, c)), std::min(a - b, 0.)),
    CASE(OF(H, H, H, H), (ocl_diff(a, b, a), ocl_calc_neg_and_pos(a, c, d)), std::max(a - b, 0.)),
    CASE(OF(B, B, B, B), ocl_8U_add(d, a, 40), a + 40),
    CASE(OF(B, B, B, B), ocl_8U_minus(d, a, 40), a - 40),
    CASE(OF(B, B, B, B), ocl_diff_8u_plus128(a, b, d), a - b + 128),
    CASE(OF(B, B, B, B), ocl_sharpen_add_blur(d, a), d + a - 128),
    CASE(OF(B, B, B, B), ocl_mul_8u_divide255(a, b, d), a* b / 255),
    CASE(OF(H, H, H, B), ocl_convert(a, d, 1.7f, -60), 1.7 * a - 60),
    CASE(OF(F, F, F, S), ocl_convert(a, d, -400, 40000),
         std::clamp(40000 - 400 * a, -32768., 32767.)),
    CASE(OF(S, S, S, H), ocl_convert_16s_to_16f(a, d), a),
    CASE(OF(H, H, H, H), ocl_clamp(a, d, 20.5f, 90), std::clamp(a, 20.5, 90.)),
    CASE(OF(B, B, B, B), ocl_clamp(a, d, 12.5f, 300.7f), std::max(a, 12.)),
    CASE(OF(B, B, B, B), ocl_soft_clamp(a, d, 100, 50),
         a < 100 ? a : 150 - 50 * std::exp(2 - a / 50)),
    CASE(OF(H, H, H, H), ocl_scale_sat(a, d, 1.5f, 10), std::clamp(1.5 * (a - 10), 0., 255.)),
    CASE(OF(H, H, H, H), ocl_piecewise_linear_3(a, d, {2, 10, 20, 70, 90, -1, 50, 150}),
         a<50 ? 2 * a - 90 : a> 150 ? 240 - a : a / 2 - 5),
    CASE(OF(B, B, B, B), ocl_LUT_8UC1(a, lut_8u, d), curve(a)),
    CASE(OF(B, B, B, B), ocl_LUT(d, lut_8u), curve(d)),
    CASE(OF(B, B, B, H), ocl_LUT_half(a, d, lut_half), gain(a)),
    CASE(OF(H, H, H, H), (ocl_stretch_shift(a, a, 0.25f, 0), ocl_LUT_half(a, d, lut_half)),
         gain(a / 4)),
    CASE(OF(B, B, B, B), ocl_sharpen_lut_diff(a, d, d, lut_8u),
         curve(std::clamp(a - d + 128, 0., 255.))),
    CASE(OF(B, H, H, H), (ocl_diff(b, c, b), oclRemoveBlakeline(a, b, d, lut_half)),
         a + gain(a) * std::max(c - b, 0.)),
    CASE(OF(B, B, B, B), ocl_my_mix_y_fullsizew(a, b, c, d), b + (a - b) * std::min(c / 128, 1.)),
    CASE(OF(B, B, B, B), ocl_weight_average2_y_8u(a, b, {3, 1}, {1, 1}, d, c), (3 * a + b) / 4),
    CASE(OF(B, B, B, B), ocl_weight_average3_y_8u(a, b, b, {1, 1, 1}, {1, 2, 5}, c, d),
         (a + 7 * b) / 8),
    CASE(OF(B, B, B, B), ocl_get_weight(a, b, c, lut_8u, d),
         128 + std::abs(curve(b) - c) - std::abs(curve(a) - c)),
    CASE(OF(H, H, H, H),
         (ocl_stretch_shift(b, b, 1 / 128.f, 0), oclDetailEqualize_uv(a, b, d, 0.75f)),
         128 + (a - 128) * (0.25 + 0.75 * b / 128)),
    CASE(OF(F, F, F, F), (ocl_diff(a, b, d), ocl_boost_detail_sigle_layer(d, 40, 1.5f, 8)),
         a - b + std::copysign(std::clamp((std::abs(a - b) - 8) / 2, 0., 20.), a - b)),
};

// Rounding to the type, and no more.
double tolerance(int type, double value) {
  // A half float has 11 significant bits, so neighbouring values lie at most 1/1024 of the value
  // apart: 200 may be off by about 0.195, where the spacing is 0.125.
  if (type == H) return 1e-5 + std::abs(value) / 1024;
  return type == F ? 1e-4 + std::abs(value) * 1e-6 : 0.501;
}

TEST_F(Pointwise, OperationsMatchTheirFormulas) {
  cv::Mat1d values[4];
  // A different seed for each image, so that mixing up two operands shows in the result.
  for (int i = 0; i < 4; ++i) noise(kSize, CV_8UC1, i + 1).convertTo(values[i], CV_64F);
  // Makes sure that at least one pixel takes the zero divisor branch of ocl_divide.
  values[1](0, 0) = 0;

  for (const Case& test : kCases) {
    // Uploaded anew for each case, because the calls may overwrite their inputs.
    Images images = {upload_as(values[0], test.types[0]), upload_as(values[1], test.types[1]),
                     upload_as(values[2], test.types[2]), upload_as(values[3], test.types[3]),
                     ClImage(table_of(CV_8U, curve)),     ClImage(table_of(kHalf, gain))};
    test.run(images);
    const cv::Mat1d result = images.d.to_mat();
    for (int i = 0; i < kSize.area(); ++i) {
      double expected = test.expected(values[0](i), values[1](i), values[2](i), values[3](i));
      // Byte results saturate, so a formula's 230 + 40 = 270 is expected as 255. The 16-bit case
      // clamps in its own formula.
      if (test.types[3] == B) expected = std::clamp(expected, 0., 255.);
      ASSERT_NEAR(result(i), expected, tolerance(test.types[3], expected)) << test.name << i;
    }
  }
}

// A gain that would clip the highlights rolls them off instead: each level keeps its own output,
// the source's top comes out white, and below the knee the gain is as it was. A source may reach
// beyond white itself.
TEST_F(Pointwise, AGainRollsHighlightsOffInsteadOfClippingThem) {
  struct Case {
    float gain, minus;
    int top;
  };
  // The line is gain * level - minus, so a minus of -20 lifts: level 100 becomes 150 in the first
  // case, and 255 would become 351.5 without the shoulder.
  for (const Case& c : {Case{1.3f, -20, 255}, Case{1, 0, 300}, Case{1.1f, 10, 280}}) {
    cv::Mat1f ramp(1, c.top + 1);
    for (int v = 0; v <= c.top; ++v) ramp(v) = static_cast<float>(v);
    ClImage levels = upload_as(ramp, H);
    ocl_gain_with_shoulder(levels, levels, c.gain, c.minus, 192, static_cast<float>(c.top));
    const cv::Mat1d out = levels.to_mat();
    EXPECT_NEAR(out(c.top), 255, 0.25) << c.top;
    EXPECT_NEAR(out(100), 100 * c.gain - c.minus, 0.1) << c.top;
    double steepest_above_knee = 0;
    // Half floats from 128 to 256 lie 0.125 apart, so a rise of more than 0.1 there means at least
    // one representable step between neighbouring levels.
    for (int v = 1; v <= c.top; ++v) {
      // the plain gain merges everything above white
      ASSERT_GT(out(v), out(v - 1) + 0.1) << v << ", top " << c.top;
      if (out(v) > 192) steepest_above_knee = std::max(steepest_above_knee, out(v) - out(v - 1));
    }
    EXPECT_LE(steepest_above_knee, c.gain + 0.05) << "the shoulder starts with the gain's slope";
  }
}

TEST_F(Pointwise, WrongSizesAndTypesAreRefused) {
  // The narrow image lacks one column, and the short table lacks the entry for level 255.
  ClImage bytes(kSize, B), halves(kSize, H), floats(kSize, F), narrow(42, 19, H),
      short_table(255, 1, B);
  const ClImage lut(256, 1, H);
  EXPECT_THROW(ocl_add(halves, narrow, halves), cv::Exception);
  EXPECT_THROW(ocl_add(halves, floats, halves), cv::Exception);
  EXPECT_THROW(ocl_add1(floats, floats, floats, 1), cv::Exception);
  EXPECT_THROW(ocl_add_new(floats, floats, floats, lut, 1, 0), cv::Exception);
  EXPECT_THROW(ocl_convert_8u_to_16f(bytes, narrow), cv::Exception);
  EXPECT_THROW(ocl_LUT_8UC1(bytes, short_table, bytes), cv::Exception);
  EXPECT_THROW(ocl_clamp(halves, halves, 2, 1), cv::Exception);
  EXPECT_THROW(ocl_scale_sat(bytes, bytes, 0), cv::Exception);
  EXPECT_THROW(ocl_weight_average2_y_8u(bytes, bytes, {1, 1}, {1}, bytes, bytes), cv::Exception);
}

TEST_F(Pointwise, ChannelsAreTreatedApart) {
  const cv::Mat uv = noise(kSize, CV_8UC2), other = noise(kSize, CV_8UC2, 2);
  ClImage dst = poisoned(kSize, CV_8UC2);
  cv::Mat expected;
  // Both rows leave 128 in place, as 1.25 * 128 - 32 and 0.5 * 128 + 64 show: the channels are
  // scaled about 128, each by its own factor. The first saturates, since 255 would become 286.75.
  cv::transform(uv, expected, cv::Matx23f(1.25f, 0, -32, 0, 0.5f, 64));
  ocl_scale_uv_sat(ClImage(uv), dst, 1.25f, 0.5f);
  EXPECT_TRUE(matches(dst, expected, 1));

  ocl_weight_average3_uv_8u(ClImage(uv), ClImage(other), ClImage(uv), {1, 2, 2}, dst);
  // The first and third image are the same, so its weights add up to 3 of 5 and leave 2 of 5 to
  // the other.
  EXPECT_TRUE(matches(dst, 0.6 * uv + 0.4 * other));

  const cv::Mat bgr = noise(kSize, CV_8UC3), lut = noise({256, 1}, CV_8UC3);
  ClImage image(bgr);
  ocl_LUT(image, ClImage(lut));
  cv::LUT(bgr, lut, expected);
  EXPECT_TRUE(matches(image, expected));
}

TEST_F(Pointwise, FixedPointMatricesRoundTrip) {
  const cv::Mat luma = noise(kSize, CV_8UC1);
  ClImage image(kSize, H);
  ocl_convert_8uMat_to_16fCli(luma, image);
  cv::Mat fixed(kSize, S), expected;
  // 64 * v - 8192 maps 0 to -8192 and 255 to 8128, well inside 16 bits. The way back divides by 64
  // and adds 128, which undoes it exactly.
  ocl_convert_16fCli_to_16sMat(image, fixed, 64, -8192);
  luma.convertTo(expected, S, 64, -8192);
  EXPECT_TRUE(matches(fixed, expected));
  // Clears the levels of the first upload, which would otherwise satisfy the last check even if
  // nothing were written.
  image.set_to_zero();
  ocl_convert_16sMat_to_16fCli(fixed, image, 0.015625f, 128);
  EXPECT_TRUE(matches(image, luma));
}

TEST_F(Pointwise, AViewIsWrittenBackWhenItEnds) {
  // Levels stay at 100 or below so that doubling them fits a byte.
  const cv::Mat values = noise(kSize, CV_8UC1, 1, 0, 100);
  for (int depth : {B, H}) {
    ClImage image = upload_as(values, depth);
    {
      ClImageMat view(image);
      view = image * 2;
      EXPECT_THROW(view = cv::Mat(3, 3, view.type()), cv::Exception);
      // While the view is open the image still reads as before, so this expects values + 1 and not
      // the doubled levels. They reach the image when the block ends.
      EXPECT_TRUE(matches(image + 1, values + 1));
    }
    EXPECT_TRUE(matches(image, values * 2));
  }
}

}  // namespace
}  // namespace qohdr::test

/*
 * Holds element-wise kernels to scalar formulas evaluated in long double. A table pairs a kernel
 * call with its formula; check() fills the operands with noise, works out the expected image
 * first, runs the kernel and compares the two. The order matters because many kernels add into
 * their destination or run in place, so the old values must be copied before they are overwritten.
 * stored() turns an exact result into what the destination type can hold. Kernels whose result
 * depends on an element's position, or that take operands of another shape, have tests of their
 * own, and the last test covers refused operands.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>

#include "neon/arithmetic.h"
#include "neon/average.h"
#include "neon/convert.h"
#include "neon/detail_layer.h"
#include "neon/reciprocal_estimate.h"
#include "neon/threshold.h"
#include "platform/neon.h"
#include "tests/neon/images.h"
#include "tests/support/refusal.h"

namespace qohdr::test {
namespace {

using In = const cv::Mat&;
using Out = cv::Mat&;

// What becomes of an exact result that the destination cannot hold.
enum Overflow { kWraps, kSaturates };

// The model sees one element at a time, and dst_before is what the destination held there before
// the call, for kernels that accumulate. It works in long double because a product of two 32-bit
// values can need 62 bits, more than the 53 of a double.
struct Case {
  const char* name;
  int src_type;
  int dst_type;
  Overflow overflow;
  void (*kernel)(In a, In b, Out dst);
  long double (*model)(long double a, long double b, long double dst_before);
};

// The lambdas capture nothing, so they convert to the plain function pointers of Case. The
// destination is a reference, which lets a call written as "d = ..." replace the whole Mat.
#define KERNEL(call) [](In a [[maybe_unused]], In b [[maybe_unused]], Out d) { call; }
// Uses the same letters as KERNEL, but here a, b and d are single values, so a formula reads like
// the call beside it.
#define MODEL(formula)                              \
  [](long double a, long double b [[maybe_unused]], \
     long double d [[maybe_unused]]) -> long double { return formula; }
// The text of the call becomes the case's name, which is what a failure prints.
#define CASE(src, dst, overflow, call, formula) \
  Case { #call, src, dst, overflow, KERNEL(call), MODEL(formula) }

// Marks where a float kernel rounds midway. In d + single(a * b) the product is rounded before the
// sum and stored() rounds again; a fused multiply-add would round only once and could differ in
// the last bit.
float single(long double x) { return static_cast<float>(x); }
// Wraps an intermediate result that the kernel keeps in 16 bits. For convert_16S_to_8U with a =
// 128, 128 * 512 + 16 = 65552 wraps to 16, and 16 is stored; without the wrap the model would
// saturate to 255.
long double in_16_bits(long double x) { return static_cast<int16_t>(static_cast<int64_t>(x)); }
long double in_32_bits(long double x) { return static_cast<int32_t>(static_cast<int64_t>(x)); }

// Factors that are not powers of two act as the next lower one: 6 multiplies by 4, 100 by 64, and
// 3 divides by 2. Quotients use floor because a shift rounds downwards, so -1 / 64 gives -1 and
// not 0. In the mask rows, a & 3 and fmod(a, 4) are zero for the same bytes, so the noise offers
// both set and clear masks.
const Case kCases[] = {
    CASE(CV_32FC2, CV_32FC2, kWraps, myadd_32F(a, b, d), a + b),
    CASE(CV_32S, CV_32S, kWraps, myadd_32S(a, b, d), a + b),
    CASE(CV_16SC3, CV_16SC3, kSaturates, myadd_16S(a, b, d), a + b),
    CASE(CV_8U, CV_8U, kSaturates, myqadd_8U(a, b, d), a + b),
    CASE(CV_32F, CV_32F, kWraps, mysub_32F(a, b, d), a - b),
    CASE(CV_32S, CV_32S, kSaturates, mysub_32S(a, b, d), a - b),
    CASE(CV_16S, CV_16S, kSaturates, mysub_16S(a, b, d), a - b),
    CASE(CV_8S, CV_8S, kSaturates, mysub_8S(a, b, d), a - b),
    CASE(CV_8U, CV_8U, kSaturates, mysub_8U(200, a, d), 200 - a),
    CASE(CV_32S, CV_32S, kWraps, mymul_32S(a, b, d), a* b),
    CASE(CV_16S, CV_16S, kWraps, mymul_16S(a, b, d), a* b),
    CASE(CV_8U, CV_8U, kWraps, mymax_8U(a, b, d), std::max(a, b)),
    CASE(CV_8S, CV_8S, kWraps, myabs_8S(a, d), std::abs(a)),
    CASE(CV_32F, CV_32F, kWraps, mymuladd_32F(a, b, d), d + single(a * b)),
    CASE(CV_16S, CV_32S, kWraps, mymuladd_16S(a, b, d), d + a * b),
    CASE(CV_8S, CV_16S, kWraps, mymuladd_8S(a, b, d), d + a * b),
    CASE(CV_8U, CV_16U, kWraps, mymuladd_8U(a, b, d), d + a * b),
    CASE(CV_16S, CV_16S, kWraps, myscalemul_16S(a, 6, d), a * 4),
    CASE(CV_32S, CV_32S, kWraps, myscalemul_32S(a, 100, d), a * 64),
    CASE(CV_16S, CV_16S, kWraps, myscaledivide_16S(a, 64, d), std::floor(a / 64)),
    CASE(CV_32S, CV_32S, kWraps, myscaledivide_32S(a, 3, d), std::floor(a / 2)),
    CASE(CV_8UC3, CV_8UC3, kWraps, myscaledivide_8U(a, 8, d), std::floor(a / 8)),
    CASE(CV_16U, CV_16U, kWraps, myscaledivide_16U(a, 40000, d), std::floor(a / 32768)),
    CASE(CV_8U, CV_16U, kWraps, square_8U_to_16U_neon(a, d), a* a),
    CASE(CV_8U, CV_16U, kSaturates, add_8U_to_16U(a, d), d + a),

    CASE(CV_32FC2, CV_16SC2, kWraps, convert_32F_to_16S(a, d, 70, -16),
         std::trunc(single(single(a * 70) - 16))),
    CASE(CV_32F, CV_8S, kWraps, convert_32F_to_8S(a, d, 1), std::trunc(single(a + 0.5))),
    CASE(CV_16S, CV_32F, kWraps, convert_16S_to_32F(a, d, 0.3f, 7), single(a * 0.3f) + 7.0L),
    CASE(CV_8UC3, CV_32FC3, kWraps, convert_8U_to_32F(a, d), a),
    CASE(CV_8U, CV_16S, kWraps, convert_8U_to_16S(a, d, 200, -16), a * 200 - 16),
    CASE(CV_8S, CV_16S, kWraps, convert_8S_to_16S(a, d, -300, 5), a * -300 + 5),
    CASE(CV_8U, CV_32S, kWraps, convert_8U_to_32S(a, d, 1 << 24, -16), a*(1 << 24) - 16),
    CASE(CV_16S, CV_8U, kSaturates, convert_16S_to_8U(a, d, 512, 16), in_16_bits(a * 512 + 16)),
    CASE(CV_32S, CV_8U, kSaturates, convert_32S_to_8U(a, d, 1 << 28, 9),
         in_32_bits(a*(1 << 28) + 9)),
    CASE(CV_8S, CV_8U, kWraps, convert_8S_to_8U_add_128(a, d), a + 128),
    CASE(CV_8U, CV_8S, kWraps, convert_8U_to_8S_sub_128(a, d), a - 128),
    CASE(CV_8S, CV_8U, kWraps, convert_8S_to_8U(a, d), a),

    CASE(CV_8UC2, CV_8UC2, kSaturates, d = diff_8U_plus128_neon(a, b), a - b + 128),
    CASE(CV_8U, CV_8U, kSaturates, add_8U_minus128_neon(a, b, d), a + b - 128),
    CASE(CV_8U, CV_8U, kSaturates, add_bised_detail_neon(d, a), d + a - 128),
    CASE(CV_8UC3, CV_8UC3, kWraps, d = average_2_8U_frames(a, b), std::round((a + b) / 2)),
    CASE(CV_8U, CV_8U, kWraps, d = average_3_8U_frames(a, b, d), std::round((a + b + d) / 3)),
    CASE(CV_8U, CV_8U, kWraps, d = weight_average_3_8U_frames({a, b, d}, {30, 200, 26}),
         std::round((30 * a + 200 * b + 26 * d) / 256)),

    CASE(CV_8U, CV_8U, kWraps, binarization_8UC1_neon(a, d, 90, false, 127), a >= 90 ? 127 : 0),
    CASE(CV_8U, CV_8U, kWraps, binarization_8UC1_neon(a, d, 90, true, 255), a <= 90 ? 255 : 0),
    CASE(CV_8U, CV_8U, kWraps, mythreshold_8U(a, d, 100, 250, 7, 9), a >= 100 && a <= 250 ? 7 : 9),
    CASE(CV_8S, CV_8U, kWraps, mythreshold_8S(a, d, -10, 10, 200, 1), std::abs(a) <= 10 ? 200 : 1),
    CASE(CV_16S, CV_16S, kWraps, mythreshold_16S(a, d, -9000, 4, -1, 2),
         a >= -9000 && a <= 4 ? -1 : 2),
    CASE(CV_8U, CV_8U, kWraps, agt0_beq0_8U(a & 3, b & 1, d, 5, 6),
         std::fmod(a, 4) && !std::fmod(b, 2) ? 5 : 6),
    CASE(CV_8U, CV_16S, kWraps, min_if_mask_gt_0(a & 3, -7, d),
         std::fmod(a, 4) ? std::min(d, -7.0L) : d),
    CASE(CV_8U, CV_16S, kWraps, add_if_mask_gt_0(a & 3, 30000, d), std::fmod(a, 4) ? d + 30000 : d),
};

// An int64_t cast drops the fraction, so formulas that need another rounding apply floor or round
// themselves. For CV_8S the span is 256 and the lowest value -128: an exact 200 saturates to 127,
// or wraps to ((200 + 128) & 255) - 128 = -56.
double stored(long double exact, int depth, Overflow overflow) {
  if (depth == CV_32F) return single(exact);
  const int64_t span = int64_t{1} << (8 * CV_ELEM_SIZE1(depth));
  const int64_t lowest = depth == CV_8U || depth == CV_16U ? 0 : -span / 2;
  const auto value = static_cast<int64_t>(exact);
  if (overflow == kSaturates) return std::clamp(value, lowest, lowest + span - 1);
  return ((value - lowest) & (span - 1)) + lowest;
}

void check(const Case& c, cv::Size size, bool in_place) {
  const cv::Mat a = full_range_noise(size, c.src_type, 1);
  const cv::Mat b = full_range_noise(size, c.src_type, 2);
  // In place, dst is a second header on a's pixels, so the kernel overwrites its own source, and
  // dst_before equals a.
  cv::Mat dst = in_place ? a : full_range_noise(size, c.dst_type, 3);
  // These are copies in double, so they keep the operands as they were whatever the kernel writes.
  const cv::Mat1d as = elements(a), bs = elements(b), before = elements(dst);
  const cv::Mat expected = modelled(size, a.channels(), [&](int y, int i) {
    return stored(c.model(as(y, i), bs(y, i), before(y, i)), dst.depth(), c.overflow);
  });
  c.kernel(a, b, dst);
  // Checked after the call because kernels written as "d = ..." hand back a Mat of their own,
  // whose type need not be that of the one passed in.
  EXPECT_EQ(dst.type(), c.dst_type) << c.name;
  EXPECT_TRUE(matches(elements(dst), expected.reshape(1)))
      << c.name << (in_place ? " in place" : "");
}

TEST(ElementWise, EveryKernelFollowsItsFormula) {
  for (const Case& c : kCases) {
    check(c, kOddSize, false);
    // Three pixels of at most three channels are nine elements at most, so 8-bit kernels cannot
    // fill even one 16-byte register here.
    check(c, {3, 1}, false);
    // One image can be both source and destination only if the two types agree.
    if (c.src_type == c.dst_type) check(c, kOddSize, true);
  }
}

TEST(ElementWise, TwoChannelMultiplyAddScalesBothChannels) {
  for (const auto& [kernel, narrow, wide] :
       {std::tuple{&mymuladd2_8S, CV_8S, CV_16S}, {mymuladd2_16S, CV_16S, CV_32S}}) {
    const cv::Mat pairs = full_range_noise(kOddSize, CV_MAKETYPE(narrow, 2), 1);
    const cv::Mat factors = full_range_noise(kOddSize, narrow, 2);
    cv::Mat sums = full_range_noise(kOddSize, CV_MAKETYPE(wide, 2), 3);
    // Taken before the call, since the kernel adds into sums.
    const cv::Mat1d p = elements(pairs), f = elements(factors), s = elements(sums);
    kernel(pairs, factors, sums);
    // There is one factor per pixel and i counts channels, so i / 2 picks the factor: elements 6
    // and 7 both use factor 3. p's width already counts both channels, hence the 1.
    EXPECT_TRUE(matches(elements(sums), modelled(p.size(), 1, [&](int y, int i) {
                          return stored(s(y, i) + p(y, i) * f(y, i / 2), sums.depth(), kWraps);
                        })));
  }
}

TEST(ElementWise, FloatsBeyondAnIntSaturateBeforeTheyAreNarrowed) {
  // As a 32-bit integer, 3e9 saturates to 0x7fffffff, whose low 16 bits are -1; -3e9 becomes
  // 0x80000000, whose low bits are 0; NaN becomes 0; and 32768 is 0x8000, which reads as -32768.
  // The pattern is repeated to 80 columns so that whole vectors meet these values.
  const cv::Mat src = cv::repeat(cv::Mat1f({1, 4}, {3e9f, -3e9f, NAN, 32768}), 1, 20);
  cv::Mat dst(src.size(), CV_16S);
  convert_32F_to_16S(src, dst, 1, 0);
  EXPECT_TRUE(matches(dst, cv::repeat(cv::Mat1s({1, 4}, {-1, 0, 0, -32768}), 1, 20)));
}

TEST(ElementWise, MeanOfFourRoundsTwiceInWholeVectors) {
  // Twenty columns are one vector of 16 and four left over. In the vector, 1 and 0 average to 1
  // (0.5 rounded up), 0 and 0 to 0, and those two to 1 again, while the last four columns round
  // the true mean 0.25 to 0.
  const cv::Mat one(2, 20, CV_8U, cv::Scalar(1)), zero = cv::Mat::zeros(2, 20, CV_8U);
  const auto model = [](int, int x) { return x < 16 ? 1 : 0; };
  EXPECT_TRUE(matches(average_4_8U_frames(one, zero, zero, zero), modelled({20, 2}, 1, model)));
  // The pair means 15 and 145 are whole numbers, as is their mean 80, so rounding twice changes
  // nothing and all columns agree.
  EXPECT_TRUE(matches(average_4_8U_frames(one * 10, one * 20, one * 40, one * 250), one * 80));
}

TEST(Division, EstimatesInGroupsOfFourAndIsExactAfterThem) {
  // The ten elements are counted across the row boundary: 0 to 7 form two groups that are
  // estimated, 8 and 9 are divided exactly. That is why 1 / 1 is 0.998046875 at index 0 but 1 at
  // index 8.
  cv::Mat1f a({2, 5}, {1, 1, 3, 1, -1, 0, 5, 1, 1, 1});
  const cv::Mat1f b({2, 5}, {1, 2, 18, 0, 0, 0, INFINITY, -8, 1, 3});
  const float expected[] = {0.998046875f,
                            0.4990234375f,
                            0.166259765625f,
                            INFINITY,
                            -INFINITY,
                            NAN,
                            0,
                            -0.124755859375f,
                            1,
                            1 / 3.0f};
  mydivide_32F(a, b, a);
  for (int i = 0; i < 10; ++i) {
    // NaN is unequal to itself, so it needs its own test.
    EXPECT_TRUE(a(i) == expected[i] || (std::isnan(a(i)) && std::isnan(expected[i]))) << i;
  }
}

// Large enough for runs of divisors that need only the estimate's short form, and for runs that
// hold a zero, an infinity or a huge or tiny divisor among them.
TEST(Division, EstimatesEveryGroupOfFourInALargeImage) {
  const cv::Mat a = full_range_noise({1001, 7}, CV_32F, 3);
  cv::Mat b = full_range_noise(a.size(), CV_32F, 4);
  const float unusual[] = {0, -0.0f, INFINITY, 3e38f, 1e-39f, NAN};
  // The positions 17, 1017 up to 5017 lie far apart, so no two unusual divisors share a group of
  // four.
  for (int i = 0; i < 6; ++i) b.at<float>(i * 1000 + 17) = unusual[i];
  cv::Mat quotient(a.size(), CV_32F);
  mydivide_32F(a, b, quotient);
  // 1001 * 7 = 7007 elements, of which the first 7004 are estimated and the last three divided
  // exactly.
  const int count = static_cast<int>(a.total()), estimated = count - count % 4;
  for (int i = 0; i < count; ++i) {
    const float x = a.at<float>(i), y = b.at<float>(i);
    const float expected = i < estimated ? x * neon::reciprocal_estimate(y) : x / y;
    // Comparing bits lets equal NaNs pass and tells 0 from -0, neither of which == on floats would
    // do.
    ASSERT_EQ(std::bit_cast<uint32_t>(quotient.at<float>(i)), std::bit_cast<uint32_t>(expected))
        << i;
  }
}

// Every exponent and every significand that the estimate can tell apart.
TEST(Division, EstimateIsArmsOverAllFloats) {
  // top holds the 8 exponent bits and the upper 10 significand bits of a positive float. Stopping
  // at 0xff << 10 leaves out infinity and NaN.
  for (uint32_t top = 0; top < 0xff << 10; ++top) {
    const auto x = std::bit_cast<float>(top << 13);
    const float estimate = neon::reciprocal_estimate(x);
#if defined(__aarch64__)
    // Only AArch64 offers the instruction to compare with; elsewhere the checks below stand alone.
    ASSERT_EQ(estimate, vrecpes_f32(x)) << x;
#endif
    ASSERT_EQ(neon::reciprocal_estimate(-x), -estimate);
    if (neon::estimate::unusual(x) < neon::estimate::kLastPlainExponent) {
      ASSERT_EQ(neon::estimate::of_normal(top << 13), estimate) << x;  // the short form
    }
    // Below 2^-128 the reciprocal exceeds the largest float. At 2^-128 itself the estimate must
    // still be finite, as it falls slightly short of 2^128.
    if (x < 0x1p-128f) {
      ASSERT_EQ(estimate, INFINITY);
    } else {
      ASSERT_NEAR(static_cast<double>(estimate) * x, 1, 1 / 256.0) << x;
    }
  }
}

TEST(ElementWise, RefusesOperandsThatDoNotFit) {
  cv::Mat bytes(4, 8, CV_8U), shorts(4, 8, CV_16S), floats(4, 8, CV_32F), small(4, 7, CV_8U);
  cv::Mat pairs(4, 8, CV_8UC2);
  // The texts are conditions after macro expansion, so CV_32S appears as 4. small differs from
  // bytes by one column only, which leaves the size as the reason for refusal.
  expect_refusals({
      {"src2.isContinuous()", [&] { myadd_32F(floats, as_view(bytes), floats); }},
      {"src1.size() == dst.size()", [&] { myqadd_8U(bytes, bytes, small); }},
      {"dst.depth() == 4", [&] { mymuladd_16S(shorts, shorts, shorts); }},
      {"dst_8U.size() == src_16S.size()", [&] { convert_16S_to_8U(shorts, small, 1, 0); }},
      {"dst_8U.depth() == 0 || dst_8U.depth() == (((0) & ((1 << 3) - 1)) + (((2)-1) << 3))",
       [&] { convert_16S_to_8U(bytes, shorts, 1, 0); }},  // the destination's depth comes first
      {"src_8U.depth() == 0 || src_8U.depth() == (((0) & ((1 << 3) - 1)) + (((2)-1) << 3))",
       [&] { convert_8U_to_32F(shorts, floats); }},
      {"n > 0", [&] { myscalemul_16S(shorts, 0, shorts); }},
      {"scalebit >= 0", [&] { myscaledivide_8U(bytes, 0, bytes); }},
      {"bad!", [&] { myscaledivide_16S(shorts, 1, shorts); }},
      {"NON_ZERO_VAL >= 1", [&] { binarization_8UC1_neon(bytes, bytes, 0, false, 256); }},
      {"element_count(src) >=", [&] { mythreshold_8U(small, bytes, 0, 1, 2, 3); }},
      {"src1.channels() == src2.channels()", [&] { average_2_8U_frames(pairs, bytes); }},
      {"dst.size() == src1.size()", [&] { add_8U_minus128_neon(bytes, bytes, small); }},
  });
}

}  // namespace
}  // namespace qohdr::test

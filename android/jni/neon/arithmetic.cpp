/*
 * Applies one arithmetic rule to each element of cv::Mat images and writes into a destination that
 * the caller has allocated. Macros stamp out most of the public kernels: they check layout, size,
 * channels and depth first, then hand a small rule to neon::map_elements or run the multiply-add
 * loop. The rule and its element type together decide whether an overflow wraps or stops at the
 * limit. Division instead works on raw float pointers, in groups of four with a scalar remainder.
 */
#include "neon/arithmetic.h"

#include <bit>
#include <concepts>
#include <cstdlib>
#include <type_traits>

#include "neon/checks.h"
#include "neon/reciprocal_estimate.h"
#include "neon/rows.h"
#include "platform/neon.h"

// Expects a variable named dst where it is expanded. Depth and channels are compared apart, so any
// channel count passes as long as both images have the same.
#define ASSERT_ONE_SOURCE(src, depth_code) \
  QO_ASSERT_CONTINUOUS(src, dst);          \
  QO_ASSERT_SAME_SHAPE(src, dst);          \
  QO_ASSERT_DEPTHS(src, depth_code, dst, depth_code)

// Expects src1, src2 and dst where it is expanded. Channels are left out, because the multiply-add
// kernels pair a one-channel src2 with a src1 that may have two.
#define ASSERT_CONTINUOUS_OF_ONE_SIZE()  \
  QO_ASSERT_CONTINUOUS(src1, src2);      \
  QO_ASSERT(dst.isContinuous());         \
  QO_ASSERT(src1.size() == src2.size()); \
  QO_ASSERT(src1.size() == dst.size())

#define ASSERT_TWO_SOURCES(depth_code)                  \
  ASSERT_CONTINUOUS_OF_ONE_SIZE();                      \
  QO_ASSERT(src1.channels() == src2.channels());        \
  QO_ASSERT(src1.channels() == dst.channels());         \
  QO_ASSERT_DEPTHS(src1, depth_code, src2, depth_code); \
  QO_ASSERT(dst.depth() == depth_code)

namespace qohdr {
namespace {

using neon::map_elements;

// The wrapped sum, or the limit that it passed. A signed sum that overflowed has the sign that
// neither term has.
template <typename T>
constexpr auto saturating_add = [](T a, T b) -> T {
  using Unsigned = std::make_unsigned_t<T>;
  // Signed 32-bit overflow would be undefined, so the terms are added as unsigned numbers and the
  // result is cast back.
  const T sum = static_cast<T>(static_cast<Unsigned>(a) + static_cast<Unsigned>(b));
  if constexpr (std::is_signed_v<T>) {
    // The shift spreads a's sign over all bits: 0 leaves the maximum as it is, -1 turns it into
    // the minimum. For int16_t, 30000 + 10000 wraps to -25536, which differs in sign from both
    // terms, so 32767 is returned.
    const T limit = static_cast<T>((a >> (8 * sizeof(T) - 1)) ^ std::numeric_limits<T>::max());
    return ((a ^ sum) & (b ^ sum)) < 0 ? limit : sum;
  } else {
    // A wrapped unsigned sum is smaller than either term: 200 + 100 in uint8_t gives 44, so 255 is
    // returned.
    return sum < a ? std::numeric_limits<T>::max() : sum;
  }
};

// Clamps b before subtracting, so that the difference itself cannot overflow, even in 32 bits. For
// int8_t and a = 5, b is held to -122..127 and the result to -122..127; for a = -5, b is held to
// -128..123 and the result to -128..123.
template <std::signed_integral T>
constexpr auto saturating_subtract = [](T a, T b) {
  // The -1 in both bounds keeps them inside T: from it, the distance to either limit is still
  // representable.
  const T lowest = std::max<T>(a, -1) - std::numeric_limits<T>::max();
  const T highest = std::min<T>(a, -1) - std::numeric_limits<T>::min();
  return a - std::min(std::max(b, lowest), highest);
};

constexpr auto larger = [](uint8_t a, uint8_t b) { return std::max(a, b); };

// Unlike the other kernels this one reads dst as well, so the caller must fill it before the first
// call. Each pixel's single factor in src2 scales all kChannels values of that pixel.
template <typename Src, typename Sum, int kChannels>
void multiply_add(const cv::Mat& src1, const cv::Mat& src2, cv::Mat& dst) {
  neon::for_each_row(dst, [&](int y) {
    const Src* values = src1.ptr<Src>(y);
    const Src* factors = src2.ptr<Src>(y);
    Sum* sums = dst.ptr<Sum>(y);
    const int cols = dst.cols;
    QO_INDEPENDENT_ITERATIONS
    for (int x = 0; x < cols; ++x) {
      for (int c = 0; c < kChannels; ++c) {
        // Narrow products are formed in int, and adding to an unsigned Sum keeps the low bits. The
        // bits of a negative total are those of the signed element that dst holds.
        sums[x * kChannels + c] += values[x * kChannels + c] * factors[x];
      }
    }
  });
}

// Rounded down; -1 for 0.
int floor_log2(unsigned n) { return static_cast<int>(std::bit_width(n)) - 1; }

// A negative n would turn into a huge unsigned number with a logarithm of 31, hence the check
// before the conversion.
int log2(int16_t n) {
  QO_ASSERT(n > 0);
  return floor_log2(n);
}

enum class Shift { kLeft, kRight };

// A scale of 0 in the unsigned kernels arrives here as scalebit -1 and fails the first check. The
// name of the public kernel is passed in so that the error reports it instead of this helper.
template <typename T, Shift kDirection>
void shift(const cv::Mat& src, int scalebit, cv::Mat& dst, const char* kernel) {
  constexpr size_t kLanes = 16 / sizeof(T);
  QO_ASSERT(scalebit >= 0);
  // Whether a shift by 0 is an error depends on the image size: 16-bit elements are refused from
  // eight upwards, while a smaller image is just copied.
  if (scalebit == 0 && neon::element_count(src) >= kLanes) {
    cv::error(1, "bad!", kernel, __FILE__, __LINE__);
  }
  const auto rule = [=](T x) {
    // The mask changes no value here, because each kernel's scale type keeps the logarithm below
    // T's width: a uint8_t scale gives at most 7.
    const int bits = scalebit & (8 * sizeof(T) - 1);  // tells the compiler that T's lanes suffice
    // A right shift of a signed element rounds down, so -5 >> 1 is -3 where -5 / 2 would be -2.
    return kDirection == Shift::kLeft ? x << bits : x >> bits;
  };
  map_elements<T, T>(dst, rule, src);
}

// count is a multiple of four.
void multiply_by_reciprocal_estimate(const float* a, const float* b, float* out, int count) {
#if defined(__aarch64__)
  // Loads and stores move four floats at once, so a count that is no multiple of four would run
  // past the end of the arrays.
  for (int i = 0; i < count; i += 4) {
    vst1q_f32(out + i, vmulq_f32(vld1q_f32(a + i), vrecpeq_f32(vld1q_f32(b + i))));
  }
#else
  // Divisors far from 1 and from 0 need the estimate's slower general form, and are rare.
  constexpr int kChunk = 512;
  const auto general = [](float x, float y) { return x * neon::reciprocal_estimate(y); };
  const auto normal = [](float x, float y) {
    return x * neon::estimate::of_normal(std::bit_cast<uint32_t>(y));
  };
  // The form is chosen anew for each chunk, so one unusual divisor slows down at most 512
  // elements.
  for (int begin = 0; begin < count; begin += kChunk) {
    const int n = std::min(kChunk, count - begin);
    if (neon::all_normal_estimates(b + begin, n)) {
      neon::map_row(out + begin, n, normal, a + begin, b + begin);
    } else {
      neon::map_row(out + begin, n, general, a + begin, b + begin);
    }
  }
#endif
}

}  // namespace

// The kernels of two sources and a destination of one depth. Those that wrap take their signed
// elements as unsigned ones, which may overflow.
#define TWO_SOURCE_KERNEL(name, depth_code, Lane, rule)               \
  void name(const cv::Mat& src1, const cv::Mat& src2, cv::Mat& dst) { \
    ASSERT_TWO_SOURCES(depth_code);                                   \
    map_elements<Lane, Lane, Lane>(dst, rule, src1, src2);            \
  }

// mymul_16S wraps with signed lanes: its factors are promoted to int, where even -32768 * -32768
// fits, and storing keeps the low 16 bits.
TWO_SOURCE_KERNEL(myadd_32F, CV_32F, float, std::plus())
TWO_SOURCE_KERNEL(myadd_32S, CV_32S, uint32_t, std::plus())
TWO_SOURCE_KERNEL(myadd_16S, CV_16S, int16_t, saturating_add<int16_t>)
TWO_SOURCE_KERNEL(myqadd_8U, CV_8U, uint8_t, saturating_add<uint8_t>)
TWO_SOURCE_KERNEL(mysub_32F, CV_32F, float, std::minus())
TWO_SOURCE_KERNEL(mysub_32S, CV_32S, int32_t, saturating_subtract<int32_t>)
TWO_SOURCE_KERNEL(mysub_16S, CV_16S, int16_t, saturating_subtract<int16_t>)
TWO_SOURCE_KERNEL(mysub_8S, CV_8S, int8_t, saturating_subtract<int8_t>)
TWO_SOURCE_KERNEL(mymul_32S, CV_32S, uint32_t, std::multiplies())
TWO_SOURCE_KERNEL(mymul_16S, CV_16S, int16_t, std::multiplies())
TWO_SOURCE_KERNEL(mymax_8U, CV_8U, uint8_t, larger)

// dst += src1 * src2, where src2 has one channel and src1 and dst have channel_count; Sum wraps.
#define MULTIPLY_ADD_KERNEL(name, channel_count, src_depth, Src, dst_depth, Sum) \
  void name(const cv::Mat& src1, const cv::Mat& src2, cv::Mat& dst) {            \
    QO_ASSERT(src1.channels() == channel_count);                                 \
    QO_ASSERT(src2.channels() == 1);                                             \
    QO_ASSERT(dst.channels() == channel_count);                                  \
    ASSERT_CONTINUOUS_OF_ONE_SIZE();                                             \
    QO_ASSERT_DEPTHS(src1, src_depth, src2, src_depth);                          \
    QO_ASSERT(dst.depth() == dst_depth);                                         \
    multiply_add<Src, Sum, channel_count>(src1, src2, dst);                      \
  }

MULTIPLY_ADD_KERNEL(mymuladd_32F, 1, CV_32F, float, CV_32F, float)
MULTIPLY_ADD_KERNEL(mymuladd_16S, 1, CV_16S, int16_t, CV_32S, uint32_t)
MULTIPLY_ADD_KERNEL(mymuladd_8S, 1, CV_8S, int8_t, CV_16S, uint16_t)
MULTIPLY_ADD_KERNEL(mymuladd_8U, 1, CV_8U, uint8_t, CV_16U, uint16_t)
MULTIPLY_ADD_KERNEL(mymuladd2_16S, 2, CV_16S, int16_t, CV_32S, uint32_t)
MULTIPLY_ADD_KERNEL(mymuladd2_8S, 2, CV_8S, int8_t, CV_16S, uint16_t)

// The kernels that shift by bits_of(scale) bits.
#define SHIFT_KERNEL(name, Scale, depth_code, Lane, direction, bits_of) \
  void name(const cv::Mat& src1, Scale scale, cv::Mat& dst) {           \
    ASSERT_ONE_SOURCE(src1, depth_code);                                \
    shift<Lane, Shift::direction>(src1, bits_of(scale), dst, __func__); \
  }

SHIFT_KERNEL(myscalemul_16S, int16_t, CV_16S, int16_t, kLeft, log2)
SHIFT_KERNEL(myscalemul_32S, int16_t, CV_32S, uint32_t, kLeft, log2)
SHIFT_KERNEL(myscaledivide_16S, int16_t, CV_16S, int16_t, kRight, log2)
SHIFT_KERNEL(myscaledivide_32S, int16_t, CV_32S, int32_t, kRight, log2)
SHIFT_KERNEL(myscaledivide_8U, uint8_t, CV_8U, uint8_t, kRight, floor_log2)
SHIFT_KERNEL(myscaledivide_16U, uint16_t, CV_16U, uint16_t, kRight, floor_log2)

void mysub_8U(uint8_t value, const cv::Mat& src, cv::Mat& dst) {
  ASSERT_ONE_SOURCE(src, CV_8U);
  // Taking away at most value itself stops the result at 0: for value 100, an x of 130 gives 100 -
  // 100 = 0 and an x of 30 gives 70.
  const auto rule = [value](uint8_t x) { return value - std::min(value, x); };
  map_elements<uint8_t, uint8_t>(dst, rule, src);
}

void mydivide_32F(const cv::Mat& src1, const cv::Mat& src2, cv::Mat& dst) {
  ASSERT_TWO_SOURCES(CV_32F);
  const float* a = src1.ptr<float>();
  const float* b = src2.ptr<float>();
  float* out = dst.ptr<float>();
  const int count = static_cast<int>(neon::element_count(dst));
  // Bands are counted in groups of four, so that a split between bands cannot cut a group; the
  // offsets are scaled back by 4.
  neon::for_each_band(count / 4, count, [&](int begin, int end) {
    multiply_by_reciprocal_estimate(a + 4 * begin, b + 4 * begin, out + 4 * begin,
                                    4 * (end - begin));
  });
  // For 10 elements, the bands cover 0 to 7 and this loop divides 8 and 9.
  for (int i = count - count % 4; i < count; ++i) out[i] = a[i] / b[i];
}

void myabs_8S(const cv::Mat& src, cv::Mat& dst) {
  ASSERT_ONE_SOURCE(src, CV_8S);
  // std::abs works in int, so -128 becomes 128, which turns back into -128 when it is stored as
  // int8_t.
  const auto rule = [](int8_t x) { return std::abs(x); };
  map_elements<int8_t, int8_t>(dst, rule, src);
}

void square_8U_to_16U_neon(const cv::Mat& a, cv::Mat& dst) {
  QO_ASSERT(a.depth() == CV_8U && dst.depth() == CV_16U);
  QO_ASSERT_SAME_SHAPE(a, dst);
  // The image is passed as both factors. The largest square, 255 * 255 = 65025, fits into 16 bits.
  map_elements<uint16_t, uint8_t, uint8_t>(dst, std::multiplies(), a, a);
}

void add_8U_to_16U(const cv::Mat& src_8U, cv::Mat& src_16U) {
  QO_ASSERT_SAME_SHAPE(src_8U, src_16U);
  QO_ASSERT(src_8U.depth() == CV_8U && src_16U.depth() == CV_16U);
  // src_16U is both a term and the destination, so repeated calls accumulate frames. A sum of
  // 65500 + 100 stays at 65535.
  map_elements<uint16_t, uint16_t, uint8_t>(src_16U, saturating_add<uint16_t>, src_16U, src_8U);
}

}  // namespace qohdr

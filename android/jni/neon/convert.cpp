/*
 * Converts each element of an image to another depth by a small rule, writing into a destination
 * the caller has allocated. A conversion first checks the shapes and depths of its pair, then
 * hands a rule to map_elements, or to map_row where it works row by row. The affine integer rules
 * come from wrapping_affine, which clamped_affine follows with a clamp; the float rules with a
 * shift come from FloatAffine. Those float conversions treat the elements left over from groups of
 * four separately, so equal inputs may differ slightly by position.
 */
#include "neon/convert.h"

#include <cmath>

#include "neon/checks.h"
#include "neon/rows.h"
#include "platform/arm_arithmetic.h"

// The depth, which may also be given as its two-channel type.
#define ASSERT_DEPTH(mat, name) QO_ASSERT(mat.depth() == CV_##name || mat.depth() == CV_##name##C2)

// Both images of one size and channel count, each of the depth that its name gives. The messages
// name the images in an order of each kernel's own: `first` and `second` for the shape, and the
// depths as they are listed.
#define ASSERT_CONVERSION(first, second, mat_a, depth_a, mat_b, depth_b) \
  QO_ASSERT_SAME_SHAPE(first, second);                                   \
  ASSERT_DEPTH(mat_a, depth_a);                                          \
  ASSERT_DEPTH(mat_b, depth_b)

namespace qohdr {
namespace {

using neon::map_elements;
using neon::saturate;
using platform::arm_cast;

// x * scale + shift in single precision.
struct FloatAffine {
  float scale;
  float shift;

  float operator()(float x) const { return x * scale + shift; }

  // Whole vectors skip a step that does next to nothing.
  FloatAffine for_vectors() const {
    // A scale of 1.0000005 becomes exactly 1 and a shift of 1e-7 exactly 0; the elements past the
    // last whole vector still use both as given.
    constexpr float kNegligible = 1e-6f;
    return {std::abs(scale - 1) <= kNegligible ? 1 : scale,
            std::abs(shift) <= kNegligible ? 0 : shift};
  }
};

constexpr int kFloatLanes = 4;

// x * factor + offset, modulo the range of T.
template <typename T>
auto wrapping_affine(T factor, T offset) {
  // Unsigned arithmetic keeps overflow defined, and the cast back keeps the low bits. With T =
  // int16_t, 200 * 300 + 0 is 60000, which becomes -5536. A negative x works too, since its sign
  // extends to 32 bits.
  return [=](T x) { return static_cast<T>(static_cast<uint32_t>(x) * factor + offset); };
}

template <typename T>
auto clamped_affine(T factor, T offset) {
  // The wrap comes before the clamp: with T = int16_t, 20000 * 2 is 40000, wraps to -25536 and
  // ends as 0, not 255.
  return [affine = wrapping_affine(factor, offset)](T x) { return saturate<uint8_t>(affine(x)); };
}

}  // namespace

void convert_32F_to_16S(const cv::Mat& src_32F, cv::Mat& dst_16S, float scale, float shift) {
  QO_ASSERT_CONTINUOUS(dst_16S, src_32F);
  ASSERT_CONVERSION(dst_16S, src_32F, src_32F, 32F, dst_16S, 16S);
  const FloatAffine affine{scale, shift};
  // arm_cast<int> in fewer steps, where only the low half is kept: INT_MAX's is -1, INT_MIN's and
  // NaN's are 0.
  const auto truncated = [](FloatAffine f) {
    return [f](float x) {
      constexpr float kIntLimit = 0x1p31f;
      const float value = f(x);
      // The cast below is defined only for values that fit an int, so others are replaced by 0;
      // NaN fails both comparisons. 70000.7 passes, becomes 70000 and is stored as 4464.
      const bool in_range = (value > -kIntLimit) & (value < kIntLimit);
      const int whole = in_range ? static_cast<int>(value) : 0;
      // From 2^31 up this sets every bit, so 3e9 is stored as -1.
      return whole | -static_cast<int>(value >= kIntLimit);
    };
  };
  const int count = src_32F.cols * src_32F.channels();
  // The split is made in each row: 10 elements give 8 by the simplified rule and 2 by the exact
  // one.
  const int whole = count - count % kFloatLanes;
  neon::for_each_row(dst_16S, [&](int y) {
    const float* in = src_32F.ptr<float>(y);
    int16_t* out = dst_16S.ptr<int16_t>(y);
    neon::map_row(out, whole, truncated(affine.for_vectors()), in);
    neon::map_row(out + whole, count - whole, truncated(affine), in + whole);
  });
}

void convert_16S_to_32F(const cv::Mat& src_16S, cv::Mat& dst_32F, float scale, float shift) {
  QO_ASSERT_CONTINUOUS(src_16S, dst_32F);
  ASSERT_CONVERSION(src_16S, dst_32F, src_16S, 16S, dst_32F, 32F);
  const FloatAffine affine{scale, shift};
  map_elements<float, int16_t>(dst_32F, affine.for_vectors(), src_16S);
  const size_t count = neon::element_count(src_16S);
  // The pass above has already written these elements by the simplified rule, so this must run
  // after it. The tail is that of the whole image, not of each row: 5 rows of 3 redo elements 12
  // to 14. Indexing from the first row relies on both images being continuous.
  for (size_t i = count - count % kFloatLanes; i < count; ++i) {
    dst_32F.ptr<float>()[i] = affine(src_16S.ptr<int16_t>()[i]);
  }
}

void convert_32F_to_8S(const cv::Mat& src_32F, cv::Mat& dst_8S, float scale) {
  QO_ASSERT_CONTINUOUS(dst_8S, src_32F);
  ASSERT_CONVERSION(dst_8S, src_32F, src_32F, 32F, dst_8S, 8S);
  // With a scale of 1, 2.7 becomes 3 and -2.7 becomes -2, since truncation is toward zero. A
  // result beyond int8_t wraps: 200 is stored as -56.
  const auto rule = [scale](float x) { return arm_cast<int>(x * scale + 0.5f); };
  map_elements<int8_t, float>(dst_8S, rule, src_32F);
}

void convert_8U_to_32F(const cv::Mat& src_8U, cv::Mat& dst_32F) {
  QO_ASSERT_CONTINUOUS(dst_32F, src_8U);
  ASSERT_CONVERSION(dst_32F, src_8U, src_8U, 8U, dst_32F, 32F);
  map_elements<float, uint8_t>(dst_32F, std::identity(), src_8U);
}

void convert_8U_to_16S(const cv::Mat& src_8U, cv::Mat& dst_16S, int16_t factor, int16_t offset) {
  ASSERT_CONVERSION(src_8U, dst_16S, src_8U, 8U, dst_16S, 16S);
  map_elements<int16_t, uint8_t>(dst_16S, wrapping_affine(factor, offset), src_8U);
}

void convert_8S_to_16S(const cv::Mat& src_8S, cv::Mat& dst_16S, int16_t factor, int16_t offset) {
  ASSERT_CONVERSION(src_8S, dst_16S, src_8S, 8S, dst_16S, 16S);
  map_elements<int16_t, int8_t>(dst_16S, wrapping_affine(factor, offset), src_8S);
}

void convert_8U_to_32S(const cv::Mat& src, cv::Mat& dst, int32_t factor, int32_t offset) {
  QO_ASSERT_CONTINUOUS(src, dst);
  ASSERT_CONVERSION(dst, src, src, 8U, dst, 32S);
  map_elements<int32_t, uint8_t>(dst, wrapping_affine(factor, offset), src);
}

void convert_16S_to_8U(const cv::Mat& src_16S, cv::Mat& dst_8U, int16_t factor, int16_t offset) {
  ASSERT_CONVERSION(dst_8U, src_16S, dst_8U, 8U, src_16S, 16S);
  map_elements<uint8_t, int16_t>(dst_8U, clamped_affine(factor, offset), src_16S);
}

void convert_32S_to_8U(const cv::Mat& src, cv::Mat& dst, int32_t factor, int32_t offset) {
  QO_ASSERT_CONTINUOUS(src, dst);
  ASSERT_CONVERSION(dst, src, dst, 8U, src, 32S);
  map_elements<uint8_t, int32_t>(dst, clamped_affine(factor, offset), src);
}

void convert_8S_to_8U_add_128(const cv::Mat& src_8S, cv::Mat& dst_8U) {
  ASSERT_CONVERSION(src_8S, dst_8U, src_8S, 8S, dst_8U, 8U);
  // T is int here, so nothing wraps: -128 becomes 0 and 127 becomes 255.
  map_elements<uint8_t, int8_t>(dst_8U, wrapping_affine(1, 128), src_8S);
}

void convert_8U_to_8S_sub_128(const cv::Mat& src_8U, cv::Mat& dst_8S) {
  ASSERT_CONVERSION(src_8U, dst_8S, src_8U, 8U, dst_8S, 8S);
  // The inverse of convert_8S_to_8U_add_128: 0 becomes -128 and 255 becomes 127.
  map_elements<int8_t, uint8_t>(dst_8S, wrapping_affine(1, -128), src_8U);
}

void convert_8S_to_8U(const cv::Mat& src_8S, cv::Mat& dst_8U) {
  ASSERT_CONVERSION(src_8S, dst_8U, src_8S, 8S, dst_8U, 8U);
  map_elements<uint8_t, int8_t>(dst_8U, std::identity(), src_8S);
}

}  // namespace qohdr

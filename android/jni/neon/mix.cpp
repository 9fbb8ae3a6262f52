#include "neon/mix.h"

#include <vector>

#include "neon/rows.h"

#define ASSERT_MIX_IMAGES(type_code)                                  \
  QO_ASSERT(src1.size() == src2.size() && src1.size() == dst.size()); \
  QO_ASSERT(src1.type() == type_code && src2.type() == type_code && dst.type() == type_code)

namespace qohdr {
namespace {

using neon::saturate;

constexpr int kRoundToNearest = kFullMixWeight / 2;
constexpr int kRoundDown = 0;

// Writes each weight kTimes in a row.
template <int kTimes>
void repeat(const uint8_t* weights, int count, uint8_t* out) {
  QO_INDEPENDENT_ITERATIONS
  for (int x = 0; x < count; ++x) {
    for (int k = 0; k < kTimes; ++k) out[x * kTimes + k] = weights[x];
  }
}

// One weight serves a block of kBlock x kBlock pixels.
template <int kChannels, int kBlock, int kRounding>
void mix(const cv::Mat& src1, const cv::Mat& src2, const cv::Mat& weight, cv::Mat& dst) {
  QO_ASSERT(weight.type() == CV_8UC1);
  QO_ASSERT(weight.cols * kBlock >= src1.cols && weight.rows * kBlock >= src1.rows);

  // The two rules differ only for weights above 128. Whole vectors work in 16 bits, where src2's
  // share stops at 0; the columns that remain extrapolate.
  const auto in_16_bits = [](uint8_t p, uint8_t q, uint8_t w) {
    const uint8_t rest = kFullMixWeight - std::min<uint8_t>(w, kFullMixWeight);
    const uint16_t sum = p * w + q * rest + kRounding;
    return saturate<uint8_t>(static_cast<int16_t>(sum >> 7));
  };
  const auto in_32_bits = [](int p, int q, int w) {
    return saturate<uint8_t>((p * w + q * (kFullMixWeight - w) + kRounding) >> 7);
  };
  constexpr int kRepeats = kChannels * kBlock;
  const int count = dst.cols * kChannels;
  const int whole = count - count % (8 * kRepeats);

  neon::for_each_band(dst.rows, neon::element_count(dst), [&](int begin, int end) {
    std::vector<uint8_t> repeated(weight.cols * kRepeats);
    for (int y = begin; y < end; ++y) {
      const uint8_t *p = src1.ptr(y), *q = src2.ptr(y), *w = weight.ptr(y / kBlock);
      if constexpr (kRepeats > 1) {
        repeat<kRepeats>(w, weight.cols, repeated.data());
        w = repeated.data();
      }
      neon::map_row(dst.ptr(y), whole, in_16_bits, p, q, w);
      neon::map_row(dst.ptr(y) + whole, count - whole, in_32_bits, p + whole, q + whole, w + whole);
    }
  });
}

}  // namespace

// The kernels of two images and their weights: the channels, the side of the block that one weight
// serves, and the rounding of the sum.
#define MIX_KERNEL(name, type_code, kChannels, kBlock, kRounding)                            \
  void name(const cv::Mat& src1, const cv::Mat& src2, const cv::Mat& weight, cv::Mat& dst) { \
    ASSERT_MIX_IMAGES(type_code);                                                            \
    mix<kChannels, kBlock, kRounding>(src1, src2, weight, dst);                              \
  }

MIX_KERNEL(mix_8UC1, CV_8UC1, 1, 1, kRoundToNearest)
MIX_KERNEL(mix_8UC2, CV_8UC2, 2, 1, kRoundToNearest)
MIX_KERNEL(mix_8UC3, CV_8UC3, 3, 1, kRoundDown)
MIX_KERNEL(mix_8UC1_fast, CV_8UC1, 1, 2, kRoundToNearest)

}  // namespace qohdr

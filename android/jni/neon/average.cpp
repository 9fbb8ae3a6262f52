/*
 * Averages two, three or four 8-bit frames, or three frames with weights, into a newly allocated
 * frame. Each function checks that the inputs agree in size, depth and channels, and then applies
 * a per-element rule whose sums fit into 16 bits. The four-frame mean handles its rows itself,
 * because the end of a row follows a different rule from the rest.
 */
#include "neon/average.h"

#include "neon/checks.h"
#include "neon/rows.h"

namespace qohdr {
namespace {

using neon::map_elements;

// The sum is formed in int, so 255 + 255 + 1 does not overflow; halves round up, and 1 and 2 give
// 2.
constexpr auto rounded_mean = [](uint8_t a, uint8_t b) -> uint8_t { return (a + b + 1) >> 1; };

}  // namespace

cv::Mat average_2_8U_frames(const cv::Mat& src1, const cv::Mat& src2) {
  QO_ASSERT(src1.size() == src2.size());
  QO_ASSERT_DEPTHS(src1, CV_8U, src2, CV_8U);
  QO_ASSERT(src1.channels() == src2.channels());
  cv::Mat dst(src1.size(), src1.type());
  map_elements<uint8_t, uint8_t, uint8_t>(dst, rounded_mean, src1, src2);
  return dst;
}

cv::Mat average_3_8U_frames(const cv::Mat& src1, const cv::Mat& src2, const cv::Mat& src3) {
  QO_ASSERT(src1.size() == src2.size() && src1.size() == src3.size());
  QO_ASSERT_DEPTHS(src1, CV_8U, src2, CV_8U);
  QO_ASSERT(src3.depth() == CV_8U);
  QO_ASSERT(src1.channels() == src2.channels() && src1.channels() == src3.channels());
  // Adding 1 before dividing by 3 rounds to the nearest: a sum of 4 gives 5 / 3 = 1, a sum of 5
  // gives 6 / 3 = 2. The largest value, 766, survives the cast.
  const auto rule = [](int a, int b, int c) { return static_cast<uint16_t>(a + b + c + 1) / 3; };
  cv::Mat dst(src1.size(), src1.type());
  map_elements<uint8_t, uint8_t, uint8_t, uint8_t>(dst, rule, src1, src2, src3);
  return dst;
}

cv::Mat average_4_8U_frames(const cv::Mat& src1, const cv::Mat& src2, const cv::Mat& src3,
                            const cv::Mat& src4) {
  QO_ASSERT(src1.size() == src2.size() && src1.size() == src3.size() && src1.size() == src4.size());
  QO_ASSERT_DEPTHS(src1, CV_8U, src2, CV_8U);
  QO_ASSERT_DEPTHS(src3, CV_8U, src4, CV_8U);
  QO_ASSERT(src1.type() == src2.type() && src1.type() == src3.type() && src1.type() == src4.type());
  // Rounding twice can lift the result: 0, 1, 0, 0 gives means 1 and 0, and then 1, although the
  // true mean is 0.25.
  const auto mean_of_means = [](uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
    return rounded_mean(rounded_mean(a, b), rounded_mean(c, d));
  };
  cv::Mat dst(src1.size(), src1.type());
  const int count = dst.cols * dst.channels();
  // Counted in elements, not pixels: a row of 15 three-channel pixels has 45, of which 32 are
  // whole.
  const int whole = count - count % 16;
  neon::for_each_row(dst, [&](int y) {
    const uint8_t *a = src1.ptr(y), *b = src2.ptr(y), *c = src3.ptr(y), *d = src4.ptr(y);
    uint8_t* out = dst.ptr(y);
    neon::map_row(out, whole, mean_of_means, a, b, c, d);
    // Here 0, 1, 0, 0 gives (1 + 2) >> 2 = 0, so moving the boundary changes results.
    for (int i = whole; i < count; ++i) out[i] = (a[i] + b[i] + c[i] + d[i] + 2) >> 2;
  });
  return dst;
}

cv::Mat weight_average_3_8U_frames(const std::vector<cv::Mat>& srcs,
                                   const std::vector<int>& weights) {
  QO_ASSERT(srcs.size() == 3);
  QO_ASSERT(weights.size() == 3);
  QO_ASSERT(srcs[0].size() == srcs[1].size() && srcs[0].size() == srcs[2].size());
  QO_ASSERT_DEPTHS(srcs[0], CV_8U, srcs[1], CV_8U);
  QO_ASSERT(srcs[2].depth() == CV_8U);
  QO_ASSERT(srcs[0].channels() == srcs[1].channels() && srcs[0].channels() == srcs[2].channels());
  const uint8_t w0 = weights[0], w1 = weights[1], w2 = weights[2];
  const auto rule = [=](uint8_t a, uint8_t b, uint8_t c) {
    // The 128 rounds to the nearest. Weights 64, 128, 64 on 10, 20, 30 give 5120 + 128, and so 20.
    // With weights that add up to 256 the sum reaches at most 65408; a larger total could lose its
    // top bit in the cast.
    return static_cast<uint16_t>(w0 * a + w1 * b + w2 * c + 128) >> 8;
  };
  cv::Mat dst(srcs[0].size(), srcs[0].type());
  map_elements<uint8_t, uint8_t, uint8_t, uint8_t>(dst, rule, srcs[0], srcs[1], srcs[2]);
  return dst;
}

}  // namespace qohdr

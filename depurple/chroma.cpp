/*
 * Turns 8-bit chroma pairs into the network's float colours and back, and carries the colour
 * correction over to the luma. toUVInputBuffer also keeps the encoded values in float_uv;
 * parseUVOutput later compares the output with them, so it must be given the same region of both.
 * A separate pair of functions merely rescales bytes.
 */
#include "depurple/chroma.h"

#include <algorithm>
#include <cmath>

#include "depurple/log.h"
#include "neon/rows.h"

namespace qoa_deblur {
namespace {

using qohdr::neon::for_each_row;
using qohdr::neon::map_elements;

bool covers(const cv::Mat& image, int type, cv::Size size) {
  return image.type() == type && image.cols >= size.width && image.rows >= size.height;
}

// Truncates; NaN gives 0.
template <typename Float>
uint8_t to_byte(Float value) {
  // Both limits are applied before the cast, because casting an out-of-range float to an integer
  // is undefined.
  const Float at_least_0 = value > 0 ? value : 0;
  return static_cast<uint8_t>(at_least_0 < 255 ? at_least_0 : 255);
}

void encode_row(const uint8_t* uv, float* pairs, int samples) {
  QO_INDEPENDENT_ITERATIONS
  for (int i = 0; i < 2 * samples; i += 2) {
    const auto cb = static_cast<float>(uv[i] - 128), cr = static_cast<float>(uv[i + 1] - 128);
    pairs[i] = cr * -0.0041492865f - cb * 0.0006747765f + 0.5f;
    pairs[i + 1] = cb * 0.0034745098f - cr * 0.0027490198f + 0.5f;
  }
}

void decode_row(const float* pairs, uint8_t* uv, int samples) {
  QO_INDEPENDENT_ITERATIONS
  for (int i = 0; i < 2 * samples; i += 2) {
    // The double literal makes green a double, so both sums below are formed in double before
    // to_byte cuts the fraction. An input of 0.5, 0.5 gives exactly 128, 128.
    const double green = pairs[i] - 0.5;
    const float blue = pairs[i + 1] - 0.5f;
    uv[i] = to_byte((green * -0.662528f + blue) * 255 + 128);
    uv[i + 1] = to_byte((green * -0.837376f + blue * -0.162624f) * 255 + 128);
  }
}

// One chroma pair spans two luma columns, so i indexes both: pair 3 has its floats at 6 and 7 and
// corrects columns 6 and 7. If the first channel rises by 0.01, the change is 0.01 * 1.174 * 255,
// about 2.99, and luma 100 becomes 102. An unchanged pair leaves the luma exact.
void correct_luma_row(const float* after, const float* before, const uint8_t* src, uint8_t* dst,
                      int samples) {
  constexpr float kGreenWeight = 2 * 0.587f, kBlueWeight = 2 * 0.114f;
  QO_INDEPENDENT_ITERATIONS
  for (int i = 0; i < 2 * samples; i += 2) {
    const float change =
        ((after[i] - before[i]) * kGreenWeight + (after[i + 1] - before[i + 1]) * kBlueWeight) *
        255;
    dst[i] = to_byte(src[i] + change);
    dst[i + 1] = to_byte(src[i + 1] + change);
  }
}

}  // namespace

void toUVInputBuffer(const cv::Mat& src_uv, cv::Mat patch, cv::Mat float_uv) {
  if (src_uv.empty()) return;
  const cv::Size size = src_uv.size();
  QO_ASSERT(src_uv.type() == CV_8UC2);
  QO_ASSERT(covers(patch, CV_32FC2, size) && covers(float_uv, CV_32FC2, size));
  for_each_row(src_uv, [&](int y) {
    encode_row(src_uv.ptr(y), patch.ptr<float>(y), size.width);
    // Patches overlap, so a sample may be stored here more than once; the values agree, as
    // encoding depends on its two bytes alone.
    std::copy_n(patch.ptr<float>(y), 2 * size.width, float_uv.ptr<float>(y));
  });
}

void parseUVOutput(const cv::Mat& output, cv::Mat dst_uv, const cv::Mat& src_y, cv::Mat dst_y,
                   const cv::Mat& float_uv) {
  if (dst_uv.empty()) return;
  const cv::Size size = dst_uv.size();
  QO_ASSERT(dst_uv.type() == CV_8UC2);
  QO_ASSERT(covers(output, CV_32FC2, size) && covers(float_uv, CV_32FC2, size));
  QO_ASSERT(covers(src_y, CV_8UC1, size * 2) && covers(dst_y, CV_8UC1, size * 2));
  for_each_row(dst_uv, [&](int y) {
    decode_row(output.ptr<float>(y), dst_uv.ptr(y), size.width);
    // Chroma row 5 covers luma rows 10 and 11. Their change comes from the floats, not from the
    // truncated bytes in dst_uv.
    for (const int luma_row : {2 * y, 2 * y + 1}) {
      correct_luma_row(output.ptr<float>(y), float_uv.ptr<float>(y), src_y.ptr(luma_row),
                       dst_y.ptr(luma_row), size.width);
    }
  });
}

void prepareSrcUV(const cv::Mat& src_uv, cv::Mat dst) {
  Stopwatch watch;
  QO_ASSERT(src_uv.type() == CV_8UC2 && dst.type() == CV_32FC2 && src_uv.size() == dst.size());
  // Byte 0 becomes -0.5 and 255 becomes 0.5, so 128 lands near 0.002 rather than on zero.
  map_elements<float, uint8_t>(
      dst, [](float level) { return std::fma(level, 1.f / 255, -0.5f); }, src_uv);
  log_line(kDebug, "QOAIDepurpleHDR statistics prepareSrcUV, total:%f", watch.lap_ms());
}

void convertToOriUV(const cv::Mat& src, cv::Mat dst_uv) {
  Stopwatch watch;
  QO_ASSERT(src.type() == CV_32FC2 && dst_uv.type() == CV_8UC2 && src.size() == dst_uv.size());
  map_elements<uint8_t, float>(
      dst_uv, [](float value) { return to_byte((value + 0.5f) * 255); }, src);
  log_line(kDebug, "QOAIDepurpleHDR statistics convertToOriUV, total:%f", watch.lap_ms());
}

}  // namespace qoa_deblur

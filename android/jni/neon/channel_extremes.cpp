/*
 * Reduces each three-channel 8-bit pixel to its largest or smallest value. Both kernels check the
 * images and run the same loop with a different choice between two values; the returning forms
 * allocate the one-channel result first.
 */
#include "neon/channel_extremes.h"

#include "neon/rows.h"

// Expects src and dst where it is expanded. Equal sizes matter because the loop takes its bounds
// from src alone and writes to dst.
#define ASSERT_THREE_CHANNELS_TO_ONE()                   \
  QO_ASSERT(src.channels() == 3 && dst.channels() == 1); \
  QO_ASSERT(src.size() == dst.size());                   \
  QO_ASSERT(src.type() == CV_8UC3);                      \
  QO_ASSERT(dst.depth() == CV_8U)

namespace qohdr {
namespace {

// Applies pick twice per pixel, so it must give the same result in any order: for 10, 200, 30 the
// maximum is pick(200, 30) = 200.
template <typename Pick>
void reduce_channels(const cv::Mat& src, cv::Mat& dst, Pick pick) {
  neon::for_each_row(src, [&](int y) {
    const uint8_t* in = src.ptr(y);
    uint8_t* out = dst.ptr(y);
    const int cols = src.cols;
    QO_INDEPENDENT_ITERATIONS
    for (int x = 0; x < cols; ++x) out[x] = pick(pick(in[3 * x], in[3 * x + 1]), in[3 * x + 2]);
  });
}

}  // namespace

void get_max_from_3channels_8u_neon(const cv::Mat& src, cv::Mat& dst) {
  ASSERT_THREE_CHANNELS_TO_ONE();
  reduce_channels(src, dst, [](uint8_t a, uint8_t b) { return std::max(a, b); });
}

void get_min_from_3channels_8u_neon(const cv::Mat& src, cv::Mat& dst) {
  ASSERT_THREE_CHANNELS_TO_ONE();
  reduce_channels(src, dst, [](uint8_t a, uint8_t b) { return std::min(a, b); });
}

cv::Mat channel_max(const cv::Mat& bgr) {
  // Only the result's type is fixed here; a bgr of another type is caught by the kernel's checks.
  cv::Mat result(bgr.size(), CV_8UC1);
  get_max_from_3channels_8u_neon(bgr, result);
  return result;
}

cv::Mat channel_min(const cv::Mat& bgr) {
  cv::Mat result(bgr.size(), CV_8UC1);
  get_min_from_3channels_8u_neon(bgr, result);
  return result;
}

}  // namespace qohdr

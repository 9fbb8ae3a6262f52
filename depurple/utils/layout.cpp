/*
 * Moves samples between semi-planar frames, separate float planes and interleaved images of three
 * channels. One template does the plain copies in both directions, with the channel counts fixed
 * at compile time. Chroma needs its own loops: going up, a pair is repeated over its block; going
 * down, it is averaged or picked from one pixel. The forms that take a bare pointer only add a
 * stride and call the stride forms.
 */
#include "depurple/utils/layout.h"

#include <cstring>

namespace QoDeBlur {
namespace {

// Copies kCount channels of every pixel, between images of kSrc and kDst channels.
template <int kCount, int kSrc, int kDst, typename T>
void copy_channels(Plane<const T> src, Plane<T> dst, cv::Size size) {
  for (int y = 0; y < size.height; ++y) {
    for (int x = 0; x < size.width; ++x) {
      // With kSrc 3 and kDst 2, pixel 5 goes from element 15 to element 10. The images must not
      // overlap.
      std::memcpy(dst.row(y) + kDst * x, src.row(y) + kSrc * x, kCount * sizeof(T));
    }
  }
}

template <typename T>
Plane<T> from_second_channel(Plane<T> image) {
  // Moving the start by one element while keeping the stride makes channels 1 and 2 of each pixel
  // look like the first two.
  return {image.data + 1, image.stride};
}

void spread_chroma(ConstYuv420sp src, Bytes dst, cv::Size size, int chroma_rows) {
  copy_channels<1, 1, 3>(src.luma, dst, size);
  for (int y = 0; y < size.height; ++y) {
    // For 5 rows, a `chroma_rows` of 2 makes row 4 reuse chroma row 1, while 3 lets it read chroma
    // row 2. The plane must really hold that many.
    const ChromaRow chroma(src.chroma, {size.width / 2, chroma_rows}, y);
    for (int x = 0; x < size.width; ++x) std::memcpy(dst.row(y) + 3 * x + 1, chroma.pair_at(x), 2);
  }
}

}  // namespace

void yuv420sp_to_yuv444(ConstYuv420sp src, uint8_t* dst, cv::Size size) {
  yuv420sp_to_yuv444_stride(src, packed(dst, size), size);
}

void yuv420sp_to_yuv444_stride(ConstYuv420sp src, Bytes dst, cv::Size size) {
  spread_chroma(src, dst, size, size.height / 2);
}

void yuv420sp_to_yuv444_even(ConstYuv420sp src, Bytes dst, cv::Size size) {
  spread_chroma(src, dst, size, (size.height + 1) / 2);
}

void yuv444_to_yuv420sp(Yuv420sp dst, const uint8_t* src, cv::Size size) {
  yuv444_to_yuv420sp_stride(dst, packed(src, size), size);
}

void yuv444_to_yuv420sp_stride(Yuv420sp dst, ConstBytes src, cv::Size size) {
  copy_channels<1, 3, 1>(src, dst.luma, size);
  for (int y = 0; y < size.height / 2; ++y) {
    const uint8_t *upper = src.row(2 * y), *lower = src.row(2 * y + 1);
    // `i` and `i + 3` are the same channel in neighbouring pixels. The sum is an int, so it cannot
    // wrap: 10, 11, 11 and 11 give 43 / 4 = 10.
    const auto mean = [&](int i) {
      return (upper[i] + upper[i + 3] + lower[i] + lower[i + 3]) / 4;
    };
    uint8_t* pairs = dst.chroma.row(y);
    for (int x = 0; x < size.width / 2; ++x) {
      pairs[2 * x] = mean(6 * x + 1);
      pairs[2 * x + 1] = mean(6 * x + 2);
    }
  }
}

void yuv444_to_yuv420sp_nearest(uint8_t* luma, uint8_t* chroma, const uint8_t* src, cv::Size size,
                                int src_width) {
  yuv444_to_yuv420sp_nearest_stride({{luma, size.width}, {chroma, size.width}},
                                    {src, 3 * src_width}, size);
}

void yuv444_to_yuv420sp_nearest_stride(Yuv420sp dst, ConstBytes src, cv::Size size) {
  copy_channels<1, 3, 1>(src, dst.luma, size);
  for (int y = 0; y < size.height; y += 2) {
    // In the last row of an odd height there is no row below, so the row itself serves.
    const uint8_t* lower = src.row(std::min(y + 1, size.height - 1));
    uint8_t* pairs = dst.chroma.row(y / 2);
    for (int x = 0; x < size.width / 2; ++x) std::memcpy(pairs + 2 * x, lower + 6 * x + 1, 2);
  }
}

void merge_c1c2_f32(Plane<const float> src1, Plane<const float> src2, Plane<float> dst3,
                    cv::Size size) {
  copy_channels<1, 1, 3>(src1, dst3, size);
  // Writes only channels 1 and 2, so the first plane's samples stay in place.
  copy_channels<2, 2, 3>(src2, from_second_channel(dst3), size);
}

void split_c1c2_f32(Plane<float> dst1, Plane<float> dst2, Plane<const float> src3, cv::Size size) {
  copy_channels<1, 3, 1>(src3, dst1, size);
  copy_channels<2, 3, 2>(from_second_channel(src3), dst2, size);
}

}  // namespace QoDeBlur

// The exported conversions between NV21 and RGBA. They use analogue YUV and truncate.
#include <qohdr/qohdr.h>

#include <algorithm>

namespace qohdr {
namespace {

unsigned char to_byte(double value, int offset = 0) {
  return std::clamp(static_cast<int>(value) + offset, 0, 255);
}

}  // namespace

void yuv420sp2rgba(unsigned char* y, unsigned char* uv, unsigned char* rgba, int yStride,
                   int uvStride, int width, int height) {
  for (int64_t row = 0; row < height; ++row) {
    for (int column = 0; column < width; ++column, rgba += 4) {
      const int luma = y[row * yStride + column];
      const unsigned char* pair = uv + row / 2 * uvStride + column / 2 * 2;
      const int v = pair[0] - 128, u = pair[1] - 128;
      rgba[0] = to_byte(1.13983 * v + luma);
      rgba[1] = to_byte(luma - 0.39465 * u - 0.5806 * v);
      rgba[2] = to_byte(2.03211 * u + luma);
      rgba[3] = 255;
    }
  }
}

void rgba2yuv420sp(unsigned char* y, unsigned char* uv, unsigned char* rgba, int yStride,
                   int uvStride, int width, int height) {
  for (int64_t row = 0; row < height; ++row) {
    for (int column = 0; column < width; ++column, rgba += 4) {
      const int r = rgba[0], g = rgba[1], b = rgba[2];
      y[row * yStride + column] = to_byte(0.299 * r + 0.587 * g + 0.114 * b);
      if (row % 2 != 0 || column % 2 != 0) continue;
      unsigned char* pair = uv + row / 2 * uvStride + column;
      pair[0] = to_byte(0.615 * r - 0.51499 * g - 0.10001 * b, 128);
      pair[1] = to_byte(-0.14713 * r - 0.28886 * g + 0.436 * b, 128);
    }
  }
}

}  // namespace qohdr

/*
 * Converts planar frames to BGR and between 4:2:0 and 4:4:4. Small helpers compute where each
 * chroma plane starts, and one clamped lookup serves both upward conversions. The public functions
 * reject or skip empty sizes before using these helpers, which rely on it.
 */
#include "depurple/utils/planar.h"

#include "neon/rows.h"

namespace QoDeBlur {
namespace {

// A negative side would turn into a huge count here, so callers test the size first.
size_t pixel_count(cv::Size size) { return static_cast<size_t>(size.width) * size.height; }

// Chroma plane 0 or 1.
template <typename T>
Plane<T> chroma_420(T* frame, cv::Size size, int plane) {
  // For 640 x 480 the planes start at 307200 and 384000, with rows of 320.
  return {frame + pixel_count(size) + plane * (pixel_count(size) / 4), size.width / 2};
}
template <typename T>
Plane<T> chroma_444(T* frame, cv::Size size, int plane) {
  return {frame + (1 + plane) * pixel_count(size), size.width};
}

uint8_t chroma_at(const uint8_t* frame_420, cv::Size size, int plane, int x, int y) {
  const cv::Size extent = size / 2;
  // Returning early also keeps the limits below from becoming -1.
  if (extent.empty()) return 128;
  const uint8_t* row = chroma_420(frame_420, size, plane).row(std::min(y / 2, extent.height - 1));
  return row[std::min(x / 2, extent.width - 1)];
}

}  // namespace

bool yuv420p2bgr(const uint8_t* yv12, uint8_t* bgr, cv::Size size) {
  using qohdr::neon::saturate;
  if (!yv12 || !bgr || size.empty()) return false;
  const uint8_t* luma = yv12;
  for (int y = 0; y < size.height; ++y) {
    for (int x = 0; x < size.width; ++x, ++luma, bgr += 3) {
      const int v = chroma_at(yv12, size, 0, x, y) - 128, u = chroma_at(yv12, size, 1, x, y) - 128;
      // Fractions are in 256ths, so U counts 1 + 198 / 256, about 1.773 times. With luma 100, V
      // 100 and U 0 above the middle, red is 100 + 100 + 40 = 240 and green 100 - 71 = 29.
      bgr[0] = saturate<uint8_t>(*luma + u + (198 * u >> 8));
      bgr[1] = saturate<uint8_t>(*luma - (88 * u >> 8) - (183 * v >> 8));
      bgr[2] = saturate<uint8_t>(*luma + v + (103 * v >> 8));
    }
  }
  return true;
}

void yuv420p2yuv444p(const uint8_t* src, uint8_t* dst, cv::Size size) {
  if (size.empty()) return;
  std::copy_n(src, pixel_count(size), dst);
  for (const int plane : {0, 1}) {
    for (int y = 0; y < size.height; ++y) {
      uint8_t* row = chroma_444(dst, size, plane).row(y);
      for (int x = 0; x < size.width; ++x) row[x] = chroma_at(src, size, plane, x, y);
    }
  }
}

void yuv444p2yuv420p(const uint8_t* src, uint8_t* dst, cv::Size size) {
  if (size.empty()) return;
  std::copy_n(src, pixel_count(size), dst);
  for (const int plane : {0, 1}) {
    for (int y = 0; y < size.height / 2; ++y) {
      const uint8_t* full = chroma_444(src, size, plane).row(2 * y);
      uint8_t* half = chroma_420(dst, size, plane).row(y);
      // The first pixel of a block is one that the upward conversion filled from this same sample,
      // so going up and down again restores the chroma.
      for (int x = 0; x < size.width / 2; ++x) half[x] = full[2 * x];
    }
  }
}

}  // namespace QoDeBlur

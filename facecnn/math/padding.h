/*
 * Copies planes into a larger, prefilled buffer, so that only the inner elements need writing.
 * Input planes must lie back to back, since the source pointer simply runs on from row to row and
 * plane to plane.
 */
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

namespace facecnn {

// Columns and rows to add around a plane.
struct Padding {
  int left, top, right, bottom;
};

// Surrounds each of `planes` consecutive planes with `fill`.
template <class T>
std::vector<T> PadPlanes(const T* source, int planes, int width, int height, Padding padding,
                         T fill) {
  const size_t padded_width = size_t{0} + padding.left + width + padding.right;
  const size_t padded_height = size_t{0} + padding.top + height + padding.bottom;
  std::vector<T> padded(planes * padded_height * padded_width, fill);
  for (int plane = 0; plane < planes; ++plane) {
    for (int y = 0; y < height; ++y, source += width) {
      // With height 4, top 1 and bottom 1, row 0 of plane 1 lands in row 7.
      const size_t row = plane * padded_height + padding.top + y;
      std::copy_n(source, width, &padded[row * padded_width + padding.left]);
    }
  }
  return padded;
}

inline constexpr auto& PadPlanesS8 = PadPlanes<int8_t>;
inline constexpr auto& PadPlanesS16 = PadPlanes<int16_t>;

}  // namespace facecnn

// The images of the QoDeBlur utilities: the caller's memory, with the distance between its rows.
// Wherever a size is below 1, nothing is written.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <opencv2/core/types.hpp>

namespace QoDeBlur {

template <typename T>
struct Plane {
  T* data;
  int stride;  // in elements

  T* row(int y) const { return data + ptrdiff_t{stride} * y; }
};

using Bytes = Plane<uint8_t>;
using ConstBytes = Plane<const uint8_t>;

// Three bytes a pixel, and nothing between the rows.
template <typename T>
Plane<T> packed(T* pixels, cv::Size size) {
  return {pixels, 3 * size.width};
}

// A 4:2:0 frame whose chroma plane has one pair of bytes for each 2x2 block of pixels.
template <typename T>
struct SemiPlanar {
  Plane<T> luma;
  Plane<T> chroma;
};

using Yuv420sp = SemiPlanar<uint8_t>;
using ConstYuv420sp = SemiPlanar<const uint8_t>;

// The chroma pairs that serve one row of pixels, in a plane of `extent` pairs. Pixels beyond that
// take the last pair or row, and grey if the plane has none.
class ChromaRow {
 public:
  ChromaRow(ConstBytes chroma, cv::Size extent, int y)
      : pairs_(extent.empty() ? kGrey : chroma.row(std::min(y / 2, extent.height - 1))),
        last_(extent.empty() ? 0 : extent.width - 1) {}

  const uint8_t* pair_at(int x) const { return pairs_ + 2 * std::min(x / 2, last_); }
  // How many pixels have a pair of their own.
  int width() const { return 2 * (last_ + 1); }

 private:
  static constexpr uint8_t kGrey[] = {128, 128};

  const uint8_t* pairs_;
  int last_;
};

}  // namespace QoDeBlur

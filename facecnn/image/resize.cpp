#include "facecnn/image/resize.h"

#include "facecnn/math/fixed_point.h"

namespace facecnn {
namespace {

// The two source rows or columns that make an output row or column.
struct Neighbours {
  int first, second;
  int fraction;  // the weight of the second, of 256

  uint8_t Blend(uint8_t a, uint8_t b) const {
    return static_cast<uint16_t>(a * (256 - fraction) + b * fraction) >> 8;
  }
};

std::vector<Neighbours> Neighbours88(int source_length, int length) {
  std::vector<Neighbours> neighbours;
  const int64_t step = (int64_t{source_length} << 8) / length;
  for (int64_t i = 0, position = 0; i < length; ++i, position += step) {
    const int second = std::min(static_cast<int>(position >> 8) + 1, source_length - 1);
    const int fraction = std::max(static_cast<int>(position & 255), 1);
    neighbours.push_back({std::max(second - 1, 0), second, fraction});
  }
  return neighbours;
}

template <int N>
void ResizeRow(const uint8_t* source, std::span<const Neighbours> columns, uint8_t* row) {
  for (const Neighbours column : columns) {
    for (int c = 0; c < N; ++c) {
      *row++ = column.Blend(source[column.first * N + c], source[column.second * N + c]);
    }
  }
}

template <int N>
Image<N> ResizeBilinear88(ImageView<N> source, Size size) {
  Image<N> image(size);
  if (size.empty()) return image;
  const std::vector<Neighbours> columns = Neighbours88(source.size.width, size.width);
  std::vector<uint8_t> upper(size.width * N);
  std::vector<uint8_t> lower(size.width * N);
  uint8_t* next = image.pixels.data();
  for (const Neighbours row : Neighbours88(source.size.height, size.height)) {
    ResizeRow<N>(source.at(0, row.first), columns, upper.data());
    ResizeRow<N>(source.at(0, row.second), columns, lower.data());
    next = std::transform(upper.begin(), upper.end(), lower.begin(), next,
                          [row](uint8_t a, uint8_t b) { return row.Blend(a, b); });
  }
  return image;
}

template <int N>
Image<N> Halve(ImageView<N> source, Size canvas_size) {
  Image<N> canvas(canvas_size, 128);
  for (int y = 0; y < std::min(source.size.height / 2, canvas_size.height); ++y) {
    for (int x = 0; x < std::min(source.size.width / 2, canvas_size.width); ++x) {
      const uint8_t* upper = source.at(2 * x, 2 * y);
      const uint8_t* lower = source.at(2 * x, 2 * y + 1);
      for (int c = 0; c < N; ++c) {
        canvas.at(x, y)[c] = (upper[c] + upper[N + c] + lower[c] + lower[N + c]) >> 2;
      }
    }
  }
  return canvas;
}

}  // namespace

Size FitLongerSide(Size size, int length) {
  const float ratio = static_cast<float>(size.longer_side()) / length;
  return {AddHalfAndTruncate(size.width / ratio), AddHalfAndTruncate(size.height / ratio)};
}

GrayImage ResizeGrayBilinear88(GrayView source, Size size) {
  return ResizeBilinear88(source, size);
}
BgrImage ResizeBgrBilinear88(BgrView source, Size size) { return ResizeBilinear88(source, size); }

GrayImage ResizeGrayNearest(GrayView source, Size size) {
  const float step_x = static_cast<float>(source.size.width) / size.width;
  const float step_y = static_cast<float>(source.size.height) / size.height;
  return GatherPixels<1>(size, [&](int x, int y) {
    return source.at(static_cast<int>(step_x * x), static_cast<int>(step_y * y));
  });
}

GrayImage HalveGray(GrayView source, Size canvas_size) { return Halve(source, canvas_size); }
BgrImage HalveBgr(BgrView source, Size canvas_size) { return Halve(source, canvas_size); }

GrayImage DecimateGray2(GrayView source, bool decimate) {
  const int step = decimate ? 2 : 1;
  return GatherPixels<1>({source.size.width / step, source.size.height / step},
                         [&](int x, int y) { return source.at(step * x, step * y); });
}

}  // namespace facecnn

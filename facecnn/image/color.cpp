#include "facecnn/image/color.h"

#include <array>

#include "facecnn/image/resize.h"

namespace facecnn {
namespace {

using Bgr = std::array<uint8_t, 3>;

uint8_t ToByte(int value) { return static_cast<uint8_t>(std::clamp(value, 0, 255)); }

int UIndex(ChromaOrder order) { return order == ChromaOrder::kUv ? 0 : 1; }

Bgr ToBgr(int luma, const uint8_t* pair, ChromaOrder order) {
  const int u = pair[UIndex(order)];
  const int v = pair[1 - UIndex(order)];
  return {ToByte((64 * luma + 113 * u - 14516) >> 6),
          ToByte((64 * luma - 22 * u - 46 * v + 8669) >> 6),
          ToByte((64 * luma + 90 * v - 11485) >> 6)};
}

template <class Color>
BgrImage Paint(Size size, Color color) {
  Bgr pixel;
  return GatherPixels<3>(size, [&](int x, int y) { return (pixel = color(x, y)).data(); });
}

const uint8_t* Pair420(const YuvView& frame, int x, int y) {
  return frame.chroma + static_cast<size_t>(y / 2) * frame.luma.size.width + (x & ~1);
}

// The two source rows or columns that make an output row or column, with weights of 255.
struct Neighbours {
  int first, second;
  int first_weight, second_weight;

  int Sum(int a, int b) const { return a * first_weight + b * second_weight; }
};

std::vector<Neighbours> Neighbours255(int source_length, int length) {
  std::vector<Neighbours> neighbours;
  const float step = static_cast<float>(source_length - 1) / length;
  for (int i = 0; i < length; ++i) {
    const int first = static_cast<int>(i * step);
    const float fraction = i * step - first;
    neighbours.push_back({first, std::min(first + 1, source_length - 1),
                          static_cast<int>((1 - fraction) * 255.0),
                          static_cast<int>(fraction * 255.0)});
  }
  return neighbours;
}

enum class Interpolation { kRounded, kTruncated, kTruncatedOnce, kNearest };

int InterpolateLuma(GrayView luma, const Neighbours& x, const Neighbours& y, Interpolation how) {
  if (how == Interpolation::kNearest) return *luma.at(x.first, y.first);
  const int upper = x.Sum(*luma.at(x.first, y.first), *luma.at(x.second, y.first));
  const int lower = x.Sum(*luma.at(x.first, y.second), *luma.at(x.second, y.second));
  if (how == Interpolation::kTruncatedOnce) return y.Sum(upper, lower) >> 16;
  const int half = how == Interpolation::kRounded ? 128 : 0;
  return (y.Sum((upper + half) >> 8, (lower + half) >> 8) + half) >> 8;
}

BgrImage Resize420(const YuvView& frame, Size size, Interpolation how) {
  const std::vector<Neighbours> columns = Neighbours255(frame.luma.size.width, size.width);
  const std::vector<Neighbours> rows = Neighbours255(frame.luma.size.height, size.height);
  return Paint(size, [&](int x, int y) {
    return ToBgr(InterpolateLuma(frame.luma, columns[x], rows[y], how),
                 Pair420(frame, columns[x].first, rows[y].first), frame.order);
  });
}

}  // namespace

BgrImage Yuv444spToBgr(const YuvView& frame) {
  const ImageView<2> chroma{frame.chroma, frame.luma.size};
  return Paint(frame.luma.size, [&](int x, int y) {
    return ToBgr(*frame.luma.at(x, y), chroma.at(x, y), frame.order);
  });
}

BgrImage Nv21ToBgrHalf(GrayView luma, const uint8_t* chroma) {
  const YuvView frame{luma, chroma, ChromaOrder::kVu};
  return Paint({(luma.size.width + 1) / 2, (luma.size.height + 1) / 2}, [&](int x, int y) {
    return ToBgr(*luma.at(2 * x, 2 * y), Pair420(frame, 2 * x, 2 * y), frame.order);
  });
}

void BgrToYuv420sp(BgrView source, uint8_t* luma, int luma_stride, uint8_t* chroma,
                   int chroma_stride, ChromaOrder order) {
  for (int y = 0; y < source.size.height; ++y) {
    for (int x = 0; x < source.size.width; ++x) {
      const uint8_t* pixel = source.at(x, y);
      const int b = pixel[0], g = pixel[1], r = pixel[2];
      luma[y * luma_stride + x] = ToByte((77 * r + 150 * g + 29 * b + 128) >> 8);
      if (x % 2 != 0 || y % 2 != 0) continue;
      uint8_t* pair = chroma + y / 2 * chroma_stride + x;
      pair[UIndex(order)] = ToByte(((-43 * r - 85 * g + 128 * b + 128) >> 8) + 128);
      pair[1 - UIndex(order)] = ToByte(((128 * r - 107 * g - 21 * b + 128) >> 8) + 128);
    }
  }
}

BgrImage ResizeYuv444spToBgr(const YuvView& frame, Size size) {
  const GrayImage luma = ResizeGrayBilinear88(frame.luma, size);
  return Yuv444spToBgr({luma, frame.chroma, frame.order});
}

BgrImage ResizeYuv420spToBgr(GrayView frame, ChromaOrder order, Size size) {
  return Resize420({frame, frame.pixels + frame.size.area(), order}, size, Interpolation::kRounded);
}

BgrImage ResizeYuv420spPlanesToBgr(const YuvView& frame, Size size) {
  const bool narrow = size.width < 8;
  return Resize420(frame, size, narrow ? Interpolation::kTruncatedOnce : Interpolation::kTruncated);
}

BgrImage ResizeNearestYuv420spPlanesToBgr(const YuvView& frame, Size size) {
  return Resize420(frame, size, Interpolation::kNearest);
}

std::optional<BgrImage> LetterboxYuv420spToBgr(GrayView frame, ChromaOrder order,
                                               Size canvas_size) {
  const auto [width, height] = frame.size;
  Size fitted = canvas_size;
  if (width < height) {
    fitted.width = static_cast<int>(static_cast<float>(canvas_size.height) / height * width);
  } else if (canvas_size.width >= canvas_size.height) {
    fitted.height = static_cast<int>(static_cast<float>(canvas_size.width) / width * height);
  } else {
    return std::nullopt;
  }
  return PlaceOnCanvas(ResizeYuv420spToBgr(frame, order, fitted).view(), canvas_size);
}

BgrImage CopyBgrRows(const uint8_t* source, Size size, int stride) {
  return GatherPixels<3>(size, [&](int x, int y) { return source + y * stride + 3 * x; });
}

BgrImage RgbaToBgr(ImageView<4> source) {
  return Paint(source.size, [&](int x, int y) {
    const uint8_t* rgba = source.at(x, y);
    return Bgr{rgba[2], rgba[1], rgba[0]};
  });
}

}  // namespace facecnn

// 8-bit images whose rows follow each other without gaps.
#pragma once

#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

namespace facecnn {

struct Size {
  int width = 0;
  int height = 0;

  bool empty() const { return width < 1 || height < 1; }
  size_t area() const { return empty() ? 0 : static_cast<size_t>(width) * height; }
  int longer_side() const { return std::max(width, height); }

  bool operator==(const Size&) const = default;
};

template <int kChannels>
struct ImageView {
  const uint8_t* pixels;
  Size size;

  const uint8_t* at(int x, int y) const {
    return pixels + (static_cast<size_t>(y) * size.width + x) * kChannels;
  }
  std::span<const uint8_t> bytes() const { return {pixels, size.area() * kChannels}; }
};

template <int kChannels>
struct Image {
  Size size;
  std::vector<uint8_t> pixels;

  explicit Image(Size image_size, uint8_t fill = 0)
      : size(image_size), pixels(size.area() * kChannels, fill) {}

  uint8_t* at(int x, int y) {
    return pixels.data() + (static_cast<size_t>(y) * size.width + x) * kChannels;
  }
  ImageView<kChannels> view() const { return {pixels.data(), size}; }
  operator ImageView<kChannels>() const { return view(); }
};

using GrayView = ImageView<1>;
using GrayImage = Image<1>;
using BgrView = ImageView<3>;
using BgrImage = Image<3>;

// The image whose pixel (x, y) is copied from the address `source(x, y)`.
template <int kChannels, class Source>
Image<kChannels> GatherPixels(Size size, Source source) {
  Image<kChannels> image(size);
  uint8_t* next = image.pixels.data();
  for (int y = 0; y < size.height; ++y) {
    for (int x = 0; x < size.width; ++x) {
      const uint8_t* pixel = source(x, y);
      for (int c = 0; c < kChannels; ++c) *next++ = pixel[c];
    }
  }
  return image;
}

// The image in the top left corner of a black canvas, cut off where it does not fit.
template <int kChannels>
Image<kChannels> PlaceOnCanvas(ImageView<kChannels> image, Size canvas_size) {
  Image<kChannels> canvas(canvas_size);
  const int row_bytes = std::min(image.size.width, canvas_size.width) * kChannels;
  for (int y = 0; y < std::min(image.size.height, canvas_size.height); ++y) {
    std::copy_n(image.at(0, y), row_bytes, canvas.at(0, y));
  }
  return canvas;
}

}  // namespace facecnn

#include "facecnn/image/levels.h"

#include <cmath>
#include <numeric>

#include "facecnn/math/fixed_point.h"

namespace facecnn {

MeanAndDeviation MeanStdBgr(BgrView image) {
  const std::span<const uint8_t> bytes = image.bytes();
  const auto count = static_cast<double>(image.size.area());
  double means = 0;
  double deviations = 0;
  for (size_t c = 0; c < 3; ++c) {
    double sum = 0;
    for (size_t i = c; i < bytes.size(); i += 3) sum += bytes[i];
    const double mean = sum / count;
    double squares = 0;
    for (size_t i = c; i < bytes.size(); i += 3) squares += (bytes[i] - mean) * (bytes[i] - mean);
    means += mean;
    deviations += std::sqrt(squares / count);
  }
  return {static_cast<float>(means / 3), static_cast<float>(deviations / 3)};
}

GrayImage EqualizeHistGray(GrayView image) {
  GrayImage result = PlaceOnCanvas(image, image.size);
  if (image.size.empty()) return result;

  std::array<size_t, 256> cumulative{};
  for (const uint8_t level : image.bytes()) ++cumulative[level];
  std::partial_sum(cumulative.begin(), cumulative.end(), cumulative.begin());
  const size_t darkest = cumulative[std::ranges::min(image.bytes())];
  const size_t others = image.size.area() - darkest;
  if (others == 0) return result;

  for (uint8_t& level : result.pixels) {
    level = AddHalfAndTruncate(static_cast<float>(cumulative[level] - darkest) / others * 255);
  }
  return result;
}

GrayImage VerticalTapSum8(GrayView image, std::span<const TapWeight> weights, int entry, int taps) {
  GrayImage result(image.size);
  const int weight = weights[entry][0];
  for (int y = 0; y < image.size.height - taps; ++y) {
    for (int x = 0; x < image.size.width - entry; ++x) {
      uint16_t sum = 0;
      for (int k = 0; k < taps; ++k) sum += *image.at(x, y + k) * weight;
      *result.at(x, y) = static_cast<uint8_t>(sum >> 6);
    }
  }
  return result;
}

}  // namespace facecnn

/*
 * Computes convolutions one output at a time with float scales. One form sums integers straight
 * from the input and truncates; the other sums floats over the rows of Im2col, then rounds and
 * saturates.
 */
#include "facecnn/conv/reference.h"

#include <string>

#include "facecnn/log.h"

namespace facecnn {
namespace {

int16_t RoundAndReportOverflow(float value) {
  // The test sees the value before rounding, so 32767.4 is printed although it rounds to 32767.
  // The run of dashes is 70 long above the range and 68 below it.
  if (value > INT16_MAX || value < INT16_MIN) {
    Print("%s%f\n", std::string(value > 0 ? 70 : 68, '-').c_str(), value);
  }
  return SaturateToS16(RoundHalfAway(value));
}

}  // namespace

void ConvInt8Reference(const ConvGeometry& geometry, const int8_t* input, const int8_t* weights,
                       const int16_t* bias, float scale, int16_t* output) {
  const std::vector<int> taps = geometry.TapTable();
  for (int channel = 0; channel < geometry.output_channels; ++channel, weights += taps.size()) {
    for (int y = 0; y < geometry.output_height; ++y) {
      for (int x = 0; x < geometry.output_width; ++x) {
        const int32_t sum = WindowSum(input + geometry.WindowOffset(x, y), taps, weights);
        *output++ = WrapToS16(Truncate(static_cast<float>(sum) * scale + bias[channel]));
      }
    }
  }
}

void ConvInt8Im2colReference(const ConvGeometry& geometry, const int8_t* input,
                             const int8_t* weights, const int16_t* bias, const float* scales,
                             int16_t* output) {
  const std::vector<int8_t> columns = Im2col(geometry, input);
  const size_t taps = geometry.taps();
  for (int channel = 0; channel < geometry.output_channels; ++channel, weights += taps) {
    for (int position = 0; position < geometry.positions(); ++position) {
      float sum = 0;
      for (size_t t = 0; t < taps; ++t) {
        // A float holds whole numbers exactly up to 2^24 and a product is at most 2^14, so the sum
        // is exact for up to 1024 taps and may be rounded beyond.
        sum += static_cast<float>(weights[t] * columns[position * taps + t]);
      }
      *output++ = RoundAndReportOverflow(sum * scales[channel] + bias[channel]);
    }
  }
}

}  // namespace facecnn

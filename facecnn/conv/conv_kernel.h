// The 8-bit convolution kernels of the CPU, and what they have in common.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "facecnn/math/fixed_point.h"

namespace facecnn {

// The sizes of a convolution over an input that already carries its border.
struct ConvGeometry {
  int input_channels, input_width, input_height;
  int output_channels, output_width, output_height;
  int kernel_size;
  int stride_w, stride_h;

  int taps() const { return input_channels * kernel_size * kernel_size; }
  int positions() const { return output_width * output_height; }
  // Where in the input the window of an output position begins.
  int WindowOffset(int x, int y) const { return y * stride_h * input_width + x * stride_w; }
  // Where each weight's input lies, from the beginning of the window.
  std::vector<int> TapTable() const;
};

// One filter's weights times the inputs of a window, summed in 32 bits that wrap.
inline int32_t WindowSum(const int8_t* window, std::span<const int> taps, const int8_t* weights) {
  int32_t sum = 0;
  for (size_t t = 0; t < taps.size(); ++t) sum = MulAdd(weights[t], window[taps[t]], sum);
  return sum;
}

// Turns the sums of the output channels into outputs, without saturation.
struct OutputStage {
  const int16_t* bias;
  const int32_t* multiplier;  // Q15

  int16_t operator()(int channel, int32_t sum) const {
    return WrapToS16(bias[channel] + ApplyQ15(sum, multiplier[channel]));
  }
};

// One group of one layer. Input and output are planar.
struct ConvArgs : ConvGeometry {
  const int8_t* input;    // within ±127, so that the sum of two products fits 16 bits
  const int8_t* weights;  // taps() for each output channel
  OutputStage stage;
  bool accumulate_16bit;  // the model promises that sums fit 16 bits
  int16_t* output;
};

// Unless 16-bit sums overflow, these two give the same values. The first suits large planes, the
// second small and deep ones and strides beyond 2.
void ConvDirect(const ConvArgs& args);
void ConvIm2colGemm(const ConvArgs& args);
inline bool PrefersIm2col(const ConvGeometry& geometry) {
  return geometry.stride_w > 2 || geometry.positions() < geometry.taps() / 2;
}

// The window of each output position as one row of taps() bytes.
std::vector<int8_t> Im2col(const ConvGeometry& geometry, const int8_t* input);

// output[channel][position] = stage(channel, weights[channel] · columns[position])
struct GemmArgs {
  const int8_t* weights;
  const int8_t* columns;
  int channels, positions;
  int depth;  // the length of a row of either matrix
  OutputStage stage;
  int16_t* output;
};

void GemmS8(const GemmArgs& args);
// Sums every eighth product in a 16-bit lane that wraps, and then the lanes exactly.
void GemmS8Acc16(const GemmArgs& args);

}  // namespace facecnn

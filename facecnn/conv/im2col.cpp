/*
 * Lists where the input of each weight lies, and copies every window into a row of its own by that
 * list, which turns a convolution into a matrix product.
 */
#include "facecnn/conv/conv_kernel.h"

namespace facecnn {

std::vector<int> ConvGeometry::TapTable() const {
  std::vector<int> offsets;
  offsets.reserve(taps());
  for (int channel = 0; channel < input_channels; ++channel) {
    for (int y = 0; y < kernel_size; ++y) {
      for (int x = 0; x < kernel_size; ++x) {
        // In planes 10 wide and 8 high, channel 1, y = 2, x = 1 gives (8 + 2) * 10 + 1 = 101. The
        // weights must be stored in this same order.
        offsets.push_back((channel * input_height + y) * input_width + x);
      }
    }
  }
  return offsets;
}

std::vector<int8_t> Im2col(const ConvGeometry& geometry, const int8_t* input) {
  const std::vector<int> taps = geometry.TapTable();
  std::vector<int8_t> columns(taps.size() * geometry.positions());
  int8_t* next = columns.data();
  for (int y = 0; y < geometry.output_height; ++y) {
    for (int x = 0; x < geometry.output_width; ++x) {
      const int8_t* window = input + geometry.WindowOffset(x, y);
      for (const int tap : taps) *next++ = window[tap];
    }
  }
  return columns;
}

void ConvIm2colGemm(const ConvArgs& args) {
  const std::vector<int8_t> columns = Im2col(args, args.input);
  const auto gemm = args.accumulate_16bit ? GemmS8Acc16 : GemmS8;
  gemm({args.weights, columns.data(), args.output_channels, args.positions(), args.taps(),
        args.stage, args.output});
}

}  // namespace facecnn

/*
 * Computes reference convolutions by looping over every output element and every kernel position.
 * SumOverKernel does the looping, and each kind of convolution supplies the term to add for one
 * position. Inputs and filters are read through Padded, so a term may ask for rows and columns
 * outside the image. Sums are kept in double and narrowed to float once per element.
 */
#include "tests/vexa/support/plain_convolution.h"

#include <algorithm>

namespace vexa::test {
namespace {

// A 4-D tensor with zeros all around it.
class Padded {
 public:
  explicit Padded(const TestTensor& tensor) : shape_(tensor.shape), values_(tensor.AsDoubles()) {}

  double operator()(index_t n, index_t c, index_t y, index_t x) const {
    if (y < 0 || y >= shape_[2] || x < 0 || x >= shape_[3]) return 0;
    // For a shape of {1, 2, 3, 4}, the element (0, 1, 2, 3) is at ((0 * 2 + 1) * 3 + 2) * 4 + 3 =
    // 23, the last one.
    return values_.at(((n * shape_[1] + c) * shape_[2] + y) * shape_[3] + x);
  }

 private:
  Shape shape_;
  std::vector<double> values_;
};

// Each element is the sum of term(n, c, y, x, ky, kx) over the filter's kernel.
template <typename Term>
TestTensor SumOverKernel(const Shape& shape, const Shape& filter_shape, const Term& term) {
  std::vector<float> values;
  for (index_t i = 0, count = ElementCount(shape); i < count; ++i) {
    // Splits the flat index. With a shape of {1, 2, 3, 4}, i = 17 gives x = 1, y = 1 and plane =
    // 1, which is batch 0 and channel 1.
    const index_t x = i % shape[3], y = i / shape[3] % shape[2], plane = i / shape[3] / shape[2];
    double sum = 0;
    for (index_t ky = 0; ky < filter_shape[2]; ++ky) {
      for (index_t kx = 0; kx < filter_shape[3]; ++kx) {
        sum += term(plane / shape[1], plane % shape[1], y, x, ky, kx);
      }
    }
    values.push_back(sum);
  }
  return Floats(shape, values);
}

TestTensor Convolve(const TestTensor& input, const TestTensor& filter, const PlainWindow& window,
                    bool depthwise) {
  const auto [strides, dilations, padding] = window;
  const Padded in(input), weights(filter);
  const Shape &i = input.shape, &f = filter.shape;
  // For an input height of 5, a kernel of 3, a stride of 2 and a total padding of 2, the height is
  // (5 + 2 - 2 - 1) / 2 + 1 = 3.
  const Shape shape = {
      i[0], depthwise ? f[0] * f[1] : f[0],
      (i[2] + padding.height - (f[2] - 1) * dilations.height - 1) / strides.height + 1,
      (i[3] + padding.width - (f[3] - 1) * dilations.width - 1) / strides.width + 1};
  return SumOverKernel(shape, f, [&](auto n, auto c, auto y, auto x, auto ky, auto kx) {
    // Half of the total padding goes before the image, rounded down: of 3 rows, 1 is above and 2
    // are below.
    const index_t row = y * strides.height + ky * dilations.height - padding.height / 2;
    const index_t col = x * strides.width + kx * dilations.width - padding.width / 2;
    // Here f[0] is the number of outputs per input channel. With f[0] = 2, output channel 5 reads
    // input channel 2 with filter 1.
    if (depthwise) return in(n, c / f[0], row, col) * weights(c % f[0], c / f[0], ky, kx);
    double sum = 0;
    for (index_t ic = 0; ic < i[1]; ++ic) sum += in(n, ic, row, col) * weights(c, ic, ky, kx);
    return sum;
  });
}

}  // namespace

TestTensor PlainConvolution(const TestTensor& input, const TestTensor& filter,
                            const PlainWindow& window) {
  return Convolve(input, filter, window, false);
}

TestTensor PlainDepthwiseConvolution(const TestTensor& input, const TestTensor& filter,
                                     const PlainWindow& window) {
  return Convolve(input, filter, window, true);
}

TestTensor PlainDeconvolution(const TestTensor& input, const TestTensor& filter,
                              const PlainWindow& window, index_t groups) {
  const ops::HeightWidth strides = window.strides, padding = window.padding;
  const Padded in(input), weights(filter);
  const Shape &i = input.shape, &f = filter.shape;
  const Shape shape = {i[0], f[0] * groups, (i[2] - 1) * strides.height + f[2] - padding.height,
                       (i[3] - 1) * strides.width + f[3] - padding.width};
  const index_t per_group = i[1] / groups;
  return SumOverKernel(shape, f, [&](auto n, auto c, auto y, auto x, auto ky, auto kx) {
    // Negative padding enlarges the output at its end only, so it must not shift the start: the
    // offset is then 0.
    const index_t row = y + std::max<index_t>(padding.height, 0) / 2 - ky;
    const index_t col = x + std::max<index_t>(padding.width, 0) / 2 - kx;
    double sum = 0;
    // Only multiples of the stride hold an input element. Without this test a row of -1 would be
    // divided down to row 0, while a multiple such as -2 becomes -1 and reads as zero.
    if (row % strides.height != 0 || col % strides.width != 0) return sum;
    // With 4 input channels, 2 groups and f[0] = 3, output channel 4 is in group 1. It sums input
    // channels 2 and 3 with the filter's output 1.
    for (index_t ic = c / f[0] * per_group; ic < (c / f[0] + 1) * per_group; ++ic) {
      sum += in(n, ic, row / strides.height, col / strides.width) * weights(c % f[0], ic, ky, kx);
    }
    return sum;
  });
}

TestTensor BiasedAndClamped(const TestTensor& tensor, const TestTensor& bias, float low,
                            float high) {
  std::vector<float> values = tensor.values();
  const std::vector<float> offsets = bias.values();
  for (size_t i = 0; i < values.size(); ++i) {
    // Drops the position within the plane and then the batch: for {1, 2, 3, 4}, i = 17 gives 17 /
    // 12 % 2 = 1.
    const index_t channel = i / (tensor.shape[2] * tensor.shape[3]) % tensor.shape[1];
    values[i] = std::clamp(values[i] + offsets[channel], low, high);
  }
  return Floats(tensor.shape, values);
}

}  // namespace vexa::test

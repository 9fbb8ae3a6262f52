// Convolutions by their definitions, in double precision: NCHW data and OIHW filters.
#pragma once

#include "tests/vexa/support/test_tensor.h"
#include "vexa/ops/common/conv_pool_2d_util.h"

namespace vexa::test {

struct PlainWindow {
  ops::HeightWidth strides = {1, 1};
  ops::HeightWidth dilations = {1, 1};
  ops::HeightWidth padding = {};  // totals
};

TestTensor PlainConvolution(const TestTensor& input, const TestTensor& filter,
                            const PlainWindow& window);
TestTensor PlainDepthwiseConvolution(const TestTensor& input, const TestTensor& filter,
                                     const PlainWindow& window);

// The padding is cropped. Each output gathers its inputs, where the kernels scatter.
TestTensor PlainDeconvolution(const TestTensor& input, const TestTensor& filter,
                              const PlainWindow& window, index_t groups = 1);

// With one bias value added to each channel, and then clamped to [low, high].
TestTensor BiasedAndClamped(const TestTensor& tensor, const TestTensor& bias, float low,
                            float high);

}  // namespace vexa::test

// Runs single layers, and knows the right answer for convolutions.
#pragma once

#include <optional>
#include <random>
#include <vector>

#include "facecnn/layers/layer.h"
#include "facecnn/model/writer.h"

namespace facecnn {

using Shorts = std::vector<int16_t>;
using Ints = std::vector<int32_t>;

// Planar on either back end.
struct Tensor {
  int c, h, w;
  Shorts values;
  float scale = 1;
};

template <class T>
std::vector<T> RandomValues(int count, int low, int high, std::mt19937& random) {
  std::vector<T> values(count);
  for (T& value : values)
    value = static_cast<T>(low + static_cast<int>(random() % (high - low + 1)));
  return values;
}

Tensor RandomTensor(int c, int h, int w, int largest, std::mt19937& random);

// Nothing if the layer refuses its chunk or its inputs, or fails.
std::optional<Tensor> RunLayer(LayerType type, const Bytes& chunk,
                               const std::vector<Tensor>& inputs, Backend backend = Backend::kCpu);

struct ConvCase {
  const char* name;
  ConvRecord record;
  int height, width;
};

// Every kernel of the CPU, with and without remainders of channels and of columns.
const std::vector<ConvCase>& ConvCases();

// Random weights and biases, with scales that keep the outputs about as large as the inputs.
ConvParams RandomConv(const ConvRecord& record, std::mt19937& random);

// An input that requantizing leaves as it is: each channel reaches 127 and none goes beyond.
Tensor EightBitInput(const ConvCase& conv, std::mt19937& random);

// The layer's arithmetic on the CPU as a plain loop that shares no code with it.
Tensor ScalarConv(const ConvParams& conv, const Tensor& input);

}  // namespace facecnn

/*
 * Turns scores along one axis into fixed-point probabilities. Both back ends end in the same float
 * routine, which works on planar data; the OpenCL path reads the activations to the host, reorders
 * them, and restores the channel-last order before writing back.
 */
#include "facecnn/layers/softmax.h"

#include <algorithm>
#include <cmath>

#include "facecnn/math/fixed_point.h"

namespace facecnn {
namespace {

void ToProbabilities(std::span<float> values) {
  // With the largest score subtracted, no exponent exceeds 0, so exp cannot overflow and the sum
  // is at least 1.
  const float largest = std::ranges::max(values);
  float sum = 0;
  for (float& value : values) {
    value = std::exp(value - largest);
    sum += value;
  }
  for (float& value : values) value /= sum;
}

}  // namespace

void CFixedSoftmaxLayer::Softmax(const BlobInput& input, const int16_t* scores,
                                 int16_t* probabilities) const {
  const int classes = input.shape.dimensions()[record_.axis];
  const int step = input.shape.CountAfter(record_.axis);
  const float scale = input.producer->output_scale;
  const auto one = static_cast<float>(record_.output_one);
  std::vector<float> values(classes);
  for (int block = 0; block < input.shape.count; block += classes * step) {
    for (int first = block; first < block + step; ++first) {
      // Each line is gathered whole before its results are stored, which lets scores and
      // probabilities share memory.
      for (int i = 0; i < classes; ++i) values[i] = scale * scores[first + i * step];
      ToProbabilities(values);
      for (int i = 0; i < classes; ++i) {
        // Two equal scores give 0.5 each, stored as 512 when output_one is 1024.
        probabilities[first + i * step] = WrapToS16(AddHalfAndTruncate(values[i] * one));
      }
    }
  }
}

bool CFixedSoftmaxLayer::ForwardCpu(CFixedCNNBlob& blob) const {
  Softmax(blob.input(), blob.input().cpu_data().data(), blob.cpu_data);
  return true;
}

bool CFixedSoftmaxLayer::ForwardOpenCL(CFixedCNNBlob& blob) const {
  const BlobInput& input = blob.input();
  std::vector<int16_t> values(input.shape.count);
  if (!ReadActivations(input.opencl_data().get(), values)) return false;
  values = ToPlanar(std::move(values), input.shape);
  Softmax(input, values.data(), values.data());
  return WriteActivations(blob.opencl_data, ToChannelLast(std::move(values), input.shape));
}

}  // namespace facecnn

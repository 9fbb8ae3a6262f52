#include "facecnn/layers/per_channel.h"

#include "facecnn/math/fixed_point.h"
#include "facecnn/opencl/launch.h"

namespace facecnn {
namespace {

// output = saturate(formula(channel, input) >> shift)
template <class Formula>
void MapChannels(CFixedCNNBlob& blob, int shift, Formula formula) {
  const FixedBlobShape shape = blob.output_shape();
  const int16_t* input = blob.input().cpu_data().data();
  int16_t* output = blob.cpu_data;
  for (int plane = 0; plane < shape.n * shape.c; ++plane) {
    const int channel = plane % shape.c;
    for (int i = 0; i < shape.plane(); ++i) {
      *output++ = SaturateToS16(formula(channel, *input++) >> shift);
    }
  }
}

}  // namespace

bool CFixedPReluLayer::ReadRest(ByteReader& chunk) {
  return IsValidShift(record_.shift) && chunk.Read(slopes_, record_.channels);
}

bool CFixedPReluLayer::ForwardCpu(CFixedCNNBlob& blob) const {
  const int32_t half = RoundingTerm(record_.shift);
  MapChannels(blob, record_.shift, [&](int c, int32_t x) {
    return MulAdd(x, x < 0 ? slopes_[c] : record_.positive_multiplier, half);
  });
  return true;
}

bool CFixedScaleLayer::ReadRest(ByteReader& chunk) {
  if (!IsValidShift(record_.shift) || record_.rounded_channels > record_.channels ||
      !chunk.Read(scales_, record_.channels) || !chunk.Read(biases_, record_.channels)) {
    return false;
  }
  for (int c = 0; c < record_.rounded_channels; ++c) {
    biases_[c] = WrapToS32(int64_t{biases_[c]} + RoundingTerm(record_.shift));
  }
  return true;
}

bool CFixedScaleLayer::ForwardCpu(CFixedCNNBlob& blob) const {
  MapChannels(blob, record_.shift,
              [&](int c, int32_t x) { return MulAdd(x, scales_[c], biases_[c]); });
  return true;
}

bool CFixedScaleLayer::PrepareOpenCL() {
  scale_buffer_ = Upload(scales_);
  bias_buffer_ = Upload(biases_);
  return scale_buffer_ && bias_buffer_;
}

bool CFixedScaleLayer::ForwardOpenCL(CFixedCNNBlob& blob) const {
  const FixedBlobShape& shape = blob.output_shape();
  return Launch(Kernel::kScale, {shape.count}, shape.count, shape.c, record_.shift, scale_buffer_,
                bias_buffer_, blob.input().opencl_data(), blob.opencl_data);
}

bool CRecogBatchNormLayer::ReadRest(ByteReader& chunk) {
  return IsValidShift(record_.shift) && chunk.Read(means_, record_.channels) &&
         chunk.Read(multipliers_, record_.channels);
}

bool CRecogBatchNormLayer::ForwardCpu(CFixedCNNBlob& blob) const {
  const int32_t half = RoundingTerm(record_.shift);
  MapChannels(blob, record_.shift,
              [&](int c, int32_t x) { return MulAdd(x - means_[c], multipliers_[c], half); });
  return true;
}

bool CRecogBatchNormLayer::PrepareOpenCL() {
  mean_buffer_ = Upload(means_);
  multiplier_buffer_ = Upload(multipliers_);
  return mean_buffer_ && multiplier_buffer_;
}

bool CRecogBatchNormLayer::ForwardOpenCL(CFixedCNNBlob& blob) const {
  const FixedBlobShape& shape = blob.output_shape();
  return Launch(Kernel::kBatchNorm, {shape.count}, shape.c, RoundingTerm(record_.shift),
                record_.shift, mean_buffer_, multiplier_buffer_, blob.input().opencl_data(),
                blob.opencl_data);
}

}  // namespace facecnn

#pragma once

#include "facecnn/layers/layer.h"

namespace facecnn {

// Grouped convolution with square 8-bit kernels; see ConvParams for its formula.
//
// The CPU first requantizes each group's input to 8 bits. OpenCL works on the 16-bit input, so the
// two agree exactly only where that step loses nothing.
class CFixedConvLayer : public LayerWithRecord<ConvRecord> {
 public:
  using LayerWithRecord::LayerWithRecord;

  bool Reshape(CFixedCNNBlob& blob) const override;

  // From now on the OpenCL kernel clamps its results at 0.
  void FuseRelu() { fused_relu_ = true; }

  // A slow CPU forward on the 16-bit input itself, which shows what requantizing costs. False for a
  // layer of several groups.
  bool ForwardCpuScalar(CFixedCNNBlob& blob) const;

 private:
  bool ReadRest(ByteReader& chunk) override;

  bool ForwardCpu(CFixedCNNBlob& blob) const override;
  void ConvolveGroup(CFixedCNNBlob& blob, int group) const;

  bool PrepareOpenCL() override;
  std::vector<int8_t> PackWeights() const;
  bool ForwardOpenCL(CFixedCNNBlob& blob) const override;
  bool EnqueuePadInput(CFixedCNNBlob& blob) const;

  std::vector<int8_t> weights_;
  std::vector<int16_t> bias_;
  std::vector<float> weight_scale_;

  DeviceBuffer packed_weights_;
  DeviceBuffer bias_buffer_;
  DeviceBuffer weight_rate_;  // 1 / weight_scale in Q15
  bool fused_relu_ = false;
};

}  // namespace facecnn

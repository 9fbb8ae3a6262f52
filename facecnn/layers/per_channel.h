// Layers with parameters for each channel. The CPU saturates their results; OpenCL keeps the low
// 16 bits.
#pragma once

#include "facecnn/layers/layer.h"

namespace facecnn {

template <class Record>
class PerChannelLayer : public LayerWithRecord<Record> {
 public:
  using LayerWithRecord<Record>::LayerWithRecord;

  bool Reshape(CFixedCNNBlob& blob) const override {
    return blob.input().shape.c <= this->record_.channels && CFixedCNNLayer::Reshape(blob);
  }
};

// y = round(x·(x < 0 ? slope : positive_multiplier) / 2^shift)
class CFixedPReluLayer : public PerChannelLayer<PReluRecord> {
 public:
  using PerChannelLayer::PerChannelLayer;

 private:
  bool ReadRest(ByteReader& chunk) override;
  bool ForwardCpu(CFixedCNNBlob& blob) const override;

  std::vector<int16_t> slopes_;
};

// y = (x·scale + bias) >> shift
class CFixedScaleLayer : public PerChannelLayer<ScaleRecord> {
 public:
  using PerChannelLayer::PerChannelLayer;

 private:
  bool ReadRest(ByteReader& chunk) override;
  bool ForwardCpu(CFixedCNNBlob& blob) const override;
  bool PrepareOpenCL() override;
  bool ForwardOpenCL(CFixedCNNBlob& blob) const override;

  std::vector<int16_t> scales_;
  std::vector<int32_t> biases_;  // with the rounding term of the channels that round
  DeviceBuffer scale_buffer_;
  DeviceBuffer bias_buffer_;
};

// y = round((x - mean)·multiplier / 2^shift)
class CRecogBatchNormLayer : public PerChannelLayer<BatchNormRecord> {
 public:
  using PerChannelLayer::PerChannelLayer;

 private:
  bool ReadRest(ByteReader& chunk) override;
  bool ForwardCpu(CFixedCNNBlob& blob) const override;
  bool PrepareOpenCL() override;
  bool ForwardOpenCL(CFixedCNNBlob& blob) const override;

  std::vector<int16_t> means_;
  std::vector<int16_t> multipliers_;
  DeviceBuffer mean_buffer_;
  DeviceBuffer multiplier_buffer_;
};

}  // namespace facecnn

#pragma once

#include "facecnn/layers/layer.h"

namespace facecnn {

// The fully connected layer: y = the low 16 bits of (weights·x + bias) >> shift, with x flattened
// in planar order.
class CFixedInnerProductLayer : public LayerWithRecord<InnerProductRecord> {
 public:
  using LayerWithRecord::LayerWithRecord;

  bool Reshape(CFixedCNNBlob& blob) const override;

 private:
  bool ReadRest(ByteReader& chunk) override;
  bool ForwardCpu(CFixedCNNBlob& blob) const override;
  bool PrepareOpenCL() override;
  bool ForwardOpenCL(CFixedCNNBlob& blob) const override;

  std::vector<int16_t> weights_;
  std::vector<int32_t> biases_;
  DeviceBuffer weight_buffer_;
  DeviceBuffer bias_buffer_;
};

}  // namespace facecnn

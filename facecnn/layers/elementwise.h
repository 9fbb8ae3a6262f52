// Layers that treat every element alike. Results keep their low 16 bits.
#pragma once

#include "facecnn/layers/layer.h"

namespace facecnn {

// y = x >= 0 ? x : trunc(negative_slope·x)
class CFixedReluLayer : public LayerWithRecord<ReluRecord> {
 public:
  using LayerWithRecord::LayerWithRecord;

  bool is_plain() const { return record_.negative_slope == 0; }

 private:
  bool ForwardCpu(CFixedCNNBlob& blob) const override;
  bool PrepareOpenCL() override { return true; }
  bool ForwardOpenCL(CFixedCNNBlob& blob) const override;
};

// y = round(x·multiplier / 2^shift)
class CFixedDropoutLayer : public LayerWithRecord<DropoutRecord> {
 public:
  using LayerWithRecord::LayerWithRecord;

 private:
  bool ReadRest(ByteReader& chunk) override;
  bool ForwardCpu(CFixedCNNBlob& blob) const override;
};

// The product, the weighted sum or the maximum of two or more inputs of one shape.
class CFixedEltwiseLayer : public LayerWithRecord<EltwiseRecord> {
 public:
  using LayerWithRecord::LayerWithRecord;

  static constexpr int kCoefficientShift = 14;  // the only one that is supported

  bool Reshape(CFixedCNNBlob& blob) const override;

 private:
  bool ReadRest(ByteReader& chunk) override;
  bool ForwardCpu(CFixedCNNBlob& blob) const override;
  void WeightedSum(CFixedCNNBlob& blob) const;

  std::vector<int16_t> coefficients_;  // by input
};

}  // namespace facecnn

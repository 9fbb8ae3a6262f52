#pragma once

#include "facecnn/layers/layer.h"

namespace facecnn {

// The maximum or the average of square windows. The output size is rounded up, so the last window
// may hang over the edge. For the maximum the CPU takes cells outside the input as 0, while OpenCL
// skips them; after a rectifier that comes to the same.
class CFixedPoolingLayer : public LayerWithRecord<PoolingRecord> {
 public:
  using LayerWithRecord::LayerWithRecord;

  bool Reshape(CFixedCNNBlob& blob) const override;

 private:
  bool ReadRest(ByteReader& chunk) override;

  bool ForwardCpu(CFixedCNNBlob& blob) const override;
  void MaxCpu(CFixedCNNBlob& blob) const;
  void AverageCpu(CFixedCNNBlob& blob) const;

  bool PrepareOpenCL() override { return true; }
  bool ForwardOpenCL(CFixedCNNBlob& blob) const override;
  bool EnqueueMax(CFixedCNNBlob& blob) const;
  bool EnqueueAverage(CFixedCNNBlob& blob) const;
};

}  // namespace facecnn
